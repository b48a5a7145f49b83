// The VGA's I/O ports, as the palette code reaches them: the DAC's read
// index (0x3C7), write index (0x3C8) and data (0x3C9) ports, and the input
// status register (0x3DA, bit 3 set during a vertical retrace).
#pragma once

#include <cstdint>

inline constexpr std::uint16_t kDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kInputStatus = 0x3DA;
inline constexpr std::uint8_t kRetraceBit = 8;  // of kInputStatus: in a vertical retrace

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);
