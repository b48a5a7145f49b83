// The VGA's I/O ports, as the palette code reaches them: the DAC's read
// index (0x3C7), write index (0x3C8) and data (0x3C9) ports, and the input
// status register (0x3DA, bit 3 set during a vertical retrace).
#pragma once

#include <cstdint>

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);
