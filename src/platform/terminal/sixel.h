// The picture as sixel graphics, for terminals that draw them: each pixel
// a square of `scale` x `scale` terminal pixels, the DAC entries as the
// image's colour registers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga.h"

namespace terminal {

// Appends one sixel image of the enlarged picture's rows [first_y, end_y)
// (rows of the enlarged picture, `width * scale` pixels wide). Pixels of a
// last band that run past end_y are left as the terminal shows them.
void sixel_image(const std::uint8_t* pixels, int width, int height, const vga::Colours& dac,
                 int scale, int first_y, int end_y, std::string& out);

// Whether the device attributes a terminal answered include sixel graphics.
bool attributes_say_sixel(const std::vector<int>& params);

}  // namespace terminal
