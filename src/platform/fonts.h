// The VGA-look fonts, built into the program (see fonts/README.md).
#pragma once

#include <cstdint>

namespace fonts {

// Code page 437, 8 x 16 glyphs for the text screen (shown in 9 x 16 cells).
extern const std::uint8_t kText8x16[256][16];
// Code page 437, 8 x 8 glyphs for x_printf (the kit uses 0..127).
extern const std::uint8_t kSmall8x8[256][8];

}  // namespace fonts
