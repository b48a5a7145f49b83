// The emulated screen scaled into the window's own pixels, kept up to date
// by drawing again only what changed: a palette step redraws only the pixels
// whose DAC entries moved, a cursor blink only its cell, a page flip only the
// rows the new page changed. Needs no SDL.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/vga.h"
#include "platform/window/window.h"

namespace window {

// Pixels in the window's format, `pitch` of them from one row to the next.
struct Target {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

// What the target shows now and how the screen maps onto it.
struct ScaledPicture {
  bool valid = false;
  Target target;
  int screen_width = 0;
  int screen_height = 0;
  Rect place;
  // For each column of `place`: the screen's column shown there.
  std::vector<int> column_source;
  // For each screen column (row): the columns (rows) of `place` it covers,
  // from first to before end; none when the picture is smaller than the
  // screen and skips it.
  std::vector<int> first_column;
  std::vector<int> end_column;
  std::vector<int> first_row;
  std::vector<int> end_row;
  // The screen's indices as drawn, the DAC entries each of its rows uses
  // and each block of a row (a bit an entry), and the colours they were
  // drawn in.
  std::vector<std::uint8_t> indices;
  std::vector<std::array<std::uint64_t, 4>> row_entries;
  std::vector<std::array<std::uint64_t, 4>> block_entries;
  vga::Colours colours{};
  std::uint64_t version = 0;  // of the screen drawn
};

// Brings the target up to date with the screen, its DAC entries shown as
// `colours` (already in the target's format), placed by fit_picture and
// stretched nearest-neighbour, the rest of the target `black`. Draws it all
// when the picture is new, after forget, or when the target or the screen
// changed size; else only what changed. `changed` gets the rectangles of the
// target that were drawn, none when nothing was.
void update(ScaledPicture& picture, const vga::IndexedScreen& screen, const vga::Colours& colours,
            std::uint32_t black, const Target& target, std::vector<Rect>& changed);

// The target lost its pixels (a window uncovered or resized): the next update
// draws everything.
void forget(ScaledPicture& picture);

}  // namespace window
