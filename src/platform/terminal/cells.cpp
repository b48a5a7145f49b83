#include "platform/terminal/cells.h"

#include <algorithm>

#include "platform/cp437.h"

namespace terminal {
namespace {

// The notice is drawn in fixed colours, not through the DAC: it must be read
// while the screen is faded out too.
constexpr std::uint32_t kNoticeFg = 0x000000;
constexpr std::uint32_t kNoticeBg = 0xC0C0C0;

// The source pixels [first, end) that output position i of n covers: at
// least one, so that an enlarged picture repeats pixels.
struct Span {
  int first = 0;
  int end = 0;
};

Span span(int i, int n, int source) {
  const int first = static_cast<int>(static_cast<long long>(i) * source / n);
  const int end = static_cast<int>(static_cast<long long>(i + 1) * source / n);
  return {first, std::max(end, first + 1)};
}

std::uint32_t mean_colour(const std::uint8_t* pixels, int width, Span xs, Span ys,
                          const vga::Colours& dac) {
  std::uint32_t r = 0;
  std::uint32_t g = 0;
  std::uint32_t b = 0;
  for (int y = ys.first; y < ys.end; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
    for (int x = xs.first; x < xs.end; ++x) {
      const std::uint32_t c = dac[row[x]];
      r += (c >> 16) & 0xFF;
      g += (c >> 8) & 0xFF;
      b += c & 0xFF;
    }
  }
  const auto n = static_cast<std::uint32_t>((xs.end - xs.first) * (ys.end - ys.first));
  const auto rounded = [n](std::uint32_t sum) { return (sum + n / 2) / n; };
  return rounded(r) << 16 | rounded(g) << 8 | rounded(b);
}

// A cell's upper and lower colours, when it is a blank or a block.
bool halves(const Cell& c, std::uint32_t& upper, std::uint32_t& lower) {
  switch (c.ch) {
    case ' ': upper = lower = c.bg; return true;
    case kUpperHalf:
      upper = c.fg;
      lower = c.bg;
      return true;
    case kLowerHalf:
      upper = c.bg;
      lower = c.fg;
      return true;
    case kFullBlock: upper = lower = c.fg; return true;
    default: return false;
  }
}

}  // namespace

bool same_halves(const Cell& a, const Cell& b) {
  std::uint32_t a_upper = 0;
  std::uint32_t a_lower = 0;
  std::uint32_t b_upper = 0;
  std::uint32_t b_lower = 0;
  if (!halves(a, a_upper, a_lower) || !halves(b, b_upper, b_lower)) return same_look(a, b);
  return a_upper == b_upper && a_lower == b_lower;
}

PictureLayout picture_layout(int cols, int rows) {
  PictureLayout l;
  const int max_halves = 2 * std::max(rows, 1);
  l.width = std::max(1, std::min(std::max(cols, 1), max_halves * 4 / 3));
  l.halves = std::max(1, std::min(max_halves, (l.width * 3 + 2) / 4));
  l.col = (std::max(cols, 1) - l.width) / 2;
  l.row = (std::max(rows, 1) - (l.halves + 1) / 2) / 2;
  return l;
}

void picture_cells(const std::uint8_t* pixels, int width, int height, const vga::Colours& dac,
                   const PictureLayout& layout, Depth depth, Grid& grid) {
  const Cell black{' ', cell_colour(0, depth), cell_colour(0, depth)};
  std::fill(grid.cells.begin(), grid.cells.end(), black);
  grid.blocks = true;
  std::vector<Span> columns(static_cast<std::size_t>(layout.width));
  for (int i = 0; i < layout.width; ++i)
    columns[static_cast<std::size_t>(i)] = span(i, layout.width, width);
  for (int cell_row = 0; cell_row * 2 < layout.halves; ++cell_row) {
    const int row = layout.row + cell_row;
    if (row < 0 || row >= grid.rows) continue;
    const Span upper = span(cell_row * 2, layout.halves, height);
    const bool has_lower = cell_row * 2 + 1 < layout.halves;
    const Span lower = has_lower ? span(cell_row * 2 + 1, layout.halves, height) : Span{};
    for (int i = 0; i < layout.width; ++i) {
      const int col = layout.col + i;
      if (col < 0 || col >= grid.cols) continue;
      const Span xs = columns[static_cast<std::size_t>(i)];
      const std::uint32_t top = cell_colour(mean_colour(pixels, width, xs, upper, dac), depth);
      const std::uint32_t bottom =
          has_lower ? cell_colour(mean_colour(pixels, width, xs, lower, dac), depth) : black.bg;
      // One colour needs no glyph: a blank costs fewer bytes to send.
      grid.at(col, row) = top == bottom ? Cell{' ', bottom, bottom} : Cell{kUpperHalf, top, bottom};
    }
  }
}

TextLayout text_layout(int cols, int rows) {
  return {std::max(0, (cols - vga::kTextCols) / 2), std::max(0, (rows - vga::kTextRows) / 2)};
}

std::string too_small_notice(int cols, int rows) {
  // Short, so that most of it fits where it is needed.
  return "KAL needs " + std::to_string(vga::kTextCols) + " x " + std::to_string(vga::kTextRows) +
         " (this terminal is " + std::to_string(cols) + " x " + std::to_string(rows) + ")";
}

void text_cells(const vga::Cell* cells, const vga::Colours& dac, Depth depth, Grid& grid) {
  const Cell black{' ', cell_colour(0, depth), cell_colour(0, depth)};
  std::fill(grid.cells.begin(), grid.cells.end(), black);
  grid.blocks = false;
  const TextLayout at = text_layout(grid.cols, grid.rows);
  for (int r = 0; r < vga::kTextRows && at.row + r < grid.rows; ++r) {
    for (int c = 0; c < vga::kTextCols && at.col + c < grid.cols; ++c) {
      const vga::Cell& pc = cells[r * vga::kTextCols + c];
      // The same colours as the VGA drew: the low nibble the foreground, the
      // next three bits the background, each an entry of the DAC.
      const std::uint32_t fg = cell_colour(dac[pc.attr & 15u], depth);
      const std::uint32_t bg = cell_colour(dac[(pc.attr >> 4) & 7u], depth);
      const std::uint32_t ch = cp437::glyph(pc.ch);
      grid.at(at.col + c, at.row + r) = Cell{ch, ch == ' ' ? bg : fg, bg};
    }
  }
  if (grid.cols >= vga::kTextCols && grid.rows >= vga::kTextRows) return;
  const std::string notice = too_small_notice(grid.cols, grid.rows);
  const int row = grid.rows - 1;
  const std::uint32_t fg = cell_colour(kNoticeFg, depth);
  const std::uint32_t bg = cell_colour(kNoticeBg, depth);
  for (int c = 0; c < grid.cols; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    const std::uint32_t ch = i < notice.size() ? static_cast<std::uint8_t>(notice[i]) : ' ';
    grid.at(c, row) = Cell{ch, ch == ' ' ? bg : fg, bg};
  }
}

}  // namespace terminal
