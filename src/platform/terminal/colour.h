// Colours as a terminal is told them: 24-bit where it says it has them,
// else the nearest entry of the 256-colour palette that xterm made common.
#pragma once

#include <cstdint>

namespace terminal {

enum class Depth { TrueColour, Palette256 };

// A colour as a cell holds it: 0x00RRGGBB, or with this bit set, an entry
// of the 256-colour palette in the low byte.
inline constexpr std::uint32_t kPaletteEntry = 0x01000000;

// The palette's entries 16 to 255 (a 6 x 6 x 6 cube and 24 greys) as
// 0x00RRGGBB; the first 16 are the terminal's own theme and unknown.
std::uint32_t palette_rgb(int entry);

// The entry from 16 to 255 nearest to the colour (squared distance in RGB;
// the lower entry when two are as near).
int nearest_palette_entry(std::uint32_t rgb);

// The colour a cell holds for an 0x00RRGGBB colour at the depth.
inline std::uint32_t cell_colour(std::uint32_t rgb, Depth depth) {
  if (depth == Depth::TrueColour) return rgb;
  return kPaletteEntry | static_cast<std::uint32_t>(nearest_palette_entry(rgb));
}

// The depth that the environment says the terminal has (COLORTERM).
Depth depth_from_environment();

}  // namespace terminal
