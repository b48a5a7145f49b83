// The terminal's screen as cells, and the emulated screen turned into them:
// the text screen cell for cell, the 320 x 240 picture as half blocks (two
// pixels a cell, one above the other), scaled down to fit at 4:3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/colour.h"
#include "platform/vga.h"

namespace terminal {

// The upper half block: its foreground is the upper pixel, its background
// the lower one.
inline constexpr std::uint32_t kUpperHalf = 0x2580;
// What the painter may send instead, for fewer bytes (painter.h).
inline constexpr std::uint32_t kLowerHalf = 0x2584;
inline constexpr std::uint32_t kFullBlock = 0x2588;

struct Cell {
  std::uint32_t ch = ' ';  // a Unicode character of one column
  std::uint32_t fg = 0;    // colours as colour.h describes them
  std::uint32_t bg = 0;
};

// Two cells look the same; a blank's foreground does not show.
inline bool same_look(const Cell& a, const Cell& b) {
  return a.ch == b.ch && a.bg == b.bg && (a.ch == ' ' || a.fg == b.fg);
}

// Two cells show the same colours in their upper and lower halves: a blank,
// the half blocks and the full block stand in for one another.
bool same_halves(const Cell& a, const Cell& b);

struct Grid {
  int cols = 0;
  int rows = 0;
  std::vector<Cell> cells;  // row after row
  // The cells are blocks of colour (the picture): the painter may send each
  // in any form that looks the same. Otherwise they are text, sent as the
  // characters they are, so that text copied off the terminal is the text.
  bool blocks = false;

  void resize(int c, int r) {
    cols = c;
    rows = r;
    cells.assign(static_cast<std::size_t>(c) * static_cast<std::size_t>(r), Cell{});
  }
  Cell& at(int col, int row) {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                 static_cast<std::size_t>(col)];
  }
  const Cell& at(int col, int row) const {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                 static_cast<std::size_t>(col)];
  }
};

// Where the picture goes on a terminal: `col`, `row` its top-left cell,
// `width` cells wide and `halves` half cells high. Cells are about twice as
// tall as wide, so a half cell is about square and width : halves is 4 : 3,
// as large as fits, centred.
struct PictureLayout {
  int col = 0;
  int row = 0;
  int width = 0;
  int halves = 0;
};
PictureLayout picture_layout(int cols, int rows);

// The picture (`width` x `height` DAC indices) through the DAC onto the
// grid: each half cell the mean colour of the pixels that fall into it, the
// rest of the grid black.
void picture_cells(const std::uint8_t* pixels, int width, int height, const vga::Colours& dac,
                   const PictureLayout& layout, Depth depth, Grid& grid);

// Where the 80 x 25 text screen goes: centred on a larger terminal, at the
// top left of a smaller one.
struct TextLayout {
  int col = 0;
  int row = 0;
};
TextLayout text_layout(int cols, int rows);

// The text screen's cells through the DAC onto the grid, as the font showed
// them (code page 437 as Unicode). A terminal smaller than the screen gets
// its top-left part and, on its last row, a line saying how large it must be.
void text_cells(const vga::Cell* cells, const vga::Colours& dac, Depth depth, Grid& grid);

// That line, for a terminal of the size given.
std::string too_small_notice(int cols, int rows);

}  // namespace terminal
