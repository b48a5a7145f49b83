#include "platform/terminal/colour.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace terminal {
namespace {

// The six levels of each channel in the palette's colour cube.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kCubeFirst = 16;
constexpr int kGreyFirst = 232;
constexpr int kGreys = 24;

int red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
int blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

int distance(std::uint32_t a, std::uint32_t b) {
  const int dr = red(a) - red(b);
  const int dg = green(a) - green(b);
  const int db = blue(a) - blue(b);
  return dr * dr + dg * dg + db * db;
}

// The cube level nearest to a channel's value; the lower one on a tie.
int nearest_level(int v) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(kCubeLevels.size()); ++i) {
    const int d = std::abs(v - kCubeLevels[static_cast<std::size_t>(i)]);
    if (d < std::abs(v - kCubeLevels[static_cast<std::size_t>(best)])) best = i;
  }
  return best;
}

std::uint32_t rgb_of(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

}  // namespace

std::uint32_t palette_rgb(int entry) {
  if (entry >= kGreyFirst) {
    const int v = 8 + 10 * (entry - kGreyFirst);
    return rgb_of(v, v, v);
  }
  const int i = entry - kCubeFirst;
  return rgb_of(kCubeLevels[static_cast<std::size_t>(i / 36)],
                kCubeLevels[static_cast<std::size_t>(i / 6 % 6)],
                kCubeLevels[static_cast<std::size_t>(i % 6)]);
}

int nearest_palette_entry(std::uint32_t rgb) {
  // The distance adds up per channel, so the nearest cube colour is the
  // nearest level in each channel; the greys lie off the cube's levels and
  // are tried around the colour's mean.
  const int cube = kCubeFirst + 36 * nearest_level(red(rgb)) + 6 * nearest_level(green(rgb)) +
                   nearest_level(blue(rgb));
  int best = cube;
  int best_distance = distance(rgb, palette_rgb(cube));
  const int mean = (red(rgb) + green(rgb) + blue(rgb)) / 3;
  const int around = (mean - 8) / 10;
  for (int g = around - 1; g <= around + 1; ++g) {
    if (g < 0 || g >= kGreys) continue;
    const int entry = kGreyFirst + g;
    const int d = distance(rgb, palette_rgb(entry));
    if (d < best_distance) {
      best = entry;
      best_distance = d;
    }
  }
  return best;
}

Depth depth_from_environment() {
  const char* v = std::getenv("COLORTERM");
  if (v != nullptr && (std::strcmp(v, "truecolor") == 0 || std::strcmp(v, "24bit") == 0)) {
    return Depth::TrueColour;
  }
  return Depth::Palette256;
}

}  // namespace terminal
