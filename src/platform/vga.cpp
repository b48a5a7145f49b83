// The emulated VGA's state: DAC, video memory, text cells and cursor, and
// the picture they make. Everything that writes it bumps the generation so a
// backend can tell when there is something new to show.
#include "platform/vga.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/fonts.h"

namespace vga {
namespace {

constexpr int kDacBytes = 768;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kGlyphWidth = 8;
// Scanlines of a cell that the VGA's default underline cursor covers.
constexpr int kCursorFirstLine = 14;
constexpr int kCursorLastLine = 15;
constexpr std::uint8_t kBlankChar = ' ';
constexpr std::uint8_t kNormalAttr = 7;  // light grey on black

using Rgb = std::array<std::uint8_t, 3>;

// One block of 24 hues walks the colour circle blue, magenta, red, yellow,
// green, cyan and back, using five levels from the block's low to its high.
constexpr void put_hue_block(std::array<std::uint8_t, kDacBytes>& dac, std::size_t first,
                             const std::array<std::uint8_t, 5>& level) {
  constexpr std::size_t kLo = 0;
  constexpr std::size_t kHi = 4;
  // Which level each channel takes at each of the 24 hues (red, green, blue).
  // clang-format off
  constexpr std::array<std::array<std::size_t, 3>, 24> kSteps = {{
      {kLo, kLo, kHi}, {1, kLo, kHi}, {2, kLo, kHi}, {3, kLo, kHi},
      {kHi, kLo, kHi}, {kHi, kLo, 3}, {kHi, kLo, 2}, {kHi, kLo, 1},
      {kHi, kLo, kLo}, {kHi, 1, kLo}, {kHi, 2, kLo}, {kHi, 3, kLo},
      {kHi, kHi, kLo}, {3, kHi, kLo}, {2, kHi, kLo}, {1, kHi, kLo},
      {kLo, kHi, kLo}, {kLo, kHi, 1}, {kLo, kHi, 2}, {kLo, kHi, 3},
      {kLo, kHi, kHi}, {kLo, 3, kHi}, {kLo, 2, kHi}, {kLo, 1, kHi},
  }};
  // clang-format on
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) dac[(first + i) * 3 + c] = level[kSteps[i][c]];
  }
}

// The palette the VGA BIOS loads with a 256-colour mode set.
constexpr std::array<std::uint8_t, kDacBytes> make_default_palette() {
  std::array<std::uint8_t, kDacBytes> dac{};
  constexpr std::array<Rgb, 16> kCga = {{{0, 0, 0},
                                         {0, 0, 42},
                                         {0, 42, 0},
                                         {0, 42, 42},
                                         {42, 0, 0},
                                         {42, 0, 42},
                                         {42, 21, 0},
                                         {42, 42, 42},
                                         {21, 21, 21},
                                         {21, 21, 63},
                                         {21, 63, 21},
                                         {21, 63, 63},
                                         {63, 21, 21},
                                         {63, 21, 63},
                                         {63, 63, 21},
                                         {63, 63, 63}}};
  constexpr std::array<std::uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                   28, 32, 36, 40, 45, 50, 56, 63};
  for (std::size_t i = 0; i < 16; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      dac[i * 3 + c] = kCga[i][c];
      dac[(16 + i) * 3 + c] = kGreys[i];
    }
  }
  // Three intensities, each at three saturations: high, medium, low.
  constexpr std::array<std::array<std::uint8_t, 5>, 9> kLevels = {{
      {0, 16, 31, 47, 63},
      {31, 39, 47, 55, 63},
      {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},
      {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},
      {8, 10, 12, 14, 16},
      {11, 12, 13, 15, 16},
  }};
  for (std::size_t b = 0; b < kLevels.size(); ++b) put_hue_block(dac, 32 + 24 * b, kLevels[b]);
  // Entries 248..255 stay black.
  return dac;
}

constexpr std::array<std::uint8_t, kDacBytes> kDefaultPalette = make_default_palette();

using Cells = std::array<Cell, kTextCols * kTextRows>;

constexpr Cells blank_cells() {
  Cells cells{};
  cells.fill(Cell{kBlankChar, kNormalAttr});
  return cells;
}

struct State {
  Mode mode = Mode::Text;
  std::array<std::uint8_t, kDacBytes> dac = kDefaultPalette;
  std::array<std::uint8_t, kMemoryBytes> memory{};
  std::uint16_t visible_offset = 0;
  Cells cells = blank_cells();
  int row = 0;
  int col = 0;
  std::uint64_t generation = 0;
};

// Constant-initialised, so it holds the power-on state before any other
// file's start-up code can reach it.
constinit State g_state;

State& state() { return g_state; }

void scroll_up() {
  auto& cells = state().cells;
  std::copy(cells.begin() + kTextCols, cells.end(), cells.begin());
  std::fill(cells.end() - kTextCols, cells.end(), Cell{kBlankChar, kNormalAttr});
}

void new_line() {
  State& s = state();
  s.col = 0;
  if (s.row == kTextRows - 1) {
    scroll_up();
  } else {
    ++s.row;
  }
}

std::uint8_t to_8bit(std::uint8_t v6) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(v6 & 63) * 255 + 31) / 63);
}

// The text screen as DAC indices, and the cells and cursor it was drawn
// from: a cell is drawn again only when it or the cursor on it changed.
struct TextPicture {
  std::array<std::uint8_t, static_cast<std::size_t>(kTextWidth) * kTextHeight> pixels{};
  Cells drawn{};
  bool valid = false;
  int cursor_cell = -1;  // the cell drawn with the cursor in it; -1 for none
};

constinit TextPicture g_text;

// A visible page that runs past the end of video memory, put in one piece.
constinit std::array<std::uint8_t, static_cast<std::size_t>(kScreenWidth) * kScreenHeight>
    g_wrapped_page{};

// What indexed() gave last, so that its version moves only when its bytes
// may have: the text picture redrawn, a page touched, the mode switched.
struct IndexedVersion {
  std::uint64_t version = 0;
  Mode mode = Mode::Text;
  std::uint64_t page_generation = 0;
};

constinit IndexedVersion g_indexed;

bool same_cell(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

void draw_cell(int cell, bool with_cursor) {
  const Cell c = state().cells[static_cast<std::size_t>(cell)];
  const int row = cell / kTextCols;
  const int col = cell % kTextCols;
  const auto fg = static_cast<std::uint8_t>(c.attr & 15);
  const auto bg = static_cast<std::uint8_t>((c.attr >> 4) & 7);
  // Line-drawing characters repeat their last column so box lines join.
  const bool wide = c.ch >= 0xC0 && c.ch <= 0xDF;
  const std::uint8_t* glyph = fonts::kText8x16[c.ch];
  for (int line = 0; line < kCellHeight; ++line) {
    std::uint8_t* px =
        g_text.pixels.data() +
        static_cast<std::size_t>((row * kCellHeight + line) * kTextWidth + col * kCellWidth);
    if (with_cursor && line >= kCursorFirstLine && line <= kCursorLastLine) {
      std::fill(px, px + kCellWidth, fg);
      continue;
    }
    const unsigned bits = glyph[line];
    for (int x = 0; x < kGlyphWidth; ++x) px[x] = (bits & (0x80u >> x)) ? fg : bg;
    px[kGlyphWidth] = (wide && (bits & 1u)) ? fg : bg;
  }
}

// Brings the text picture up to date; true when any of it was drawn.
bool update_text_picture(bool cursor_on) {
  const State& s = state();
  const int want_cursor = cursor_on ? s.row * kTextCols + s.col : -1;
  const bool cells_changed =
      !g_text.valid || std::memcmp(s.cells.data(), g_text.drawn.data(), sizeof s.cells) != 0;
  if (cells_changed) {
    for (std::size_t i = 0; i < s.cells.size(); ++i) {
      if (g_text.valid && same_cell(s.cells[i], g_text.drawn[i])) continue;
      draw_cell(static_cast<int>(i), static_cast<int>(i) == want_cursor);
      g_text.drawn[i] = s.cells[i];
    }
    g_text.valid = true;
  }
  const bool cursor_moved = g_text.cursor_cell != want_cursor;
  if (cursor_moved) {
    if (g_text.cursor_cell >= 0) draw_cell(g_text.cursor_cell, false);
    if (want_cursor >= 0) draw_cell(want_cursor, true);
    g_text.cursor_cell = want_cursor;
  }
  return cells_changed || cursor_moved;
}

const std::uint8_t* page_indices() {
  const State& s = state();
  const std::size_t pixels = g_wrapped_page.size();
  const std::size_t start = static_cast<std::size_t>(s.visible_offset) * 4;
  if (start + pixels <= kMemoryBytes) return s.memory.data() + start;
  // The CRTC's address counter wraps within the 64 KiB of each plane, which
  // is the linear view wrapping at its end.
  const std::size_t before_wrap = kMemoryBytes - start;
  std::copy_n(s.memory.data() + start, before_wrap, g_wrapped_page.data());
  std::copy_n(s.memory.data(), pixels - before_wrap, g_wrapped_page.data() + before_wrap);
  return g_wrapped_page.data();
}

}  // namespace

void power_on() {
  State& s = state();
  s.mode = Mode::Text;
  s.dac = kDefaultPalette;
  s.memory.fill(0);
  s.visible_offset = 0;
  text_clear();
  touch();
}

Mode mode() { return state().mode; }

int refresh_hz() { return state().mode == Mode::Text ? kTextRefreshHz : kGraphicsRefreshHz; }

std::uint8_t* dac() { return state().dac.data(); }

void load_default_palette() {
  state().dac = kDefaultPalette;
  touch();
}

std::uint8_t* memory() { return state().memory.data(); }

void clear_memory() {
  state().memory.fill(0);
  touch();
}

std::uint16_t visible_page_offset() { return state().visible_offset; }

void set_visible_page_offset(std::uint16_t offs) {
  state().visible_offset = offs;
  touch();
}

void set_mode(Mode m) {
  state().mode = m;
  touch();
}

void text_put(std::uint8_t byte) {
  State& s = state();
  switch (byte) {
    case '\n': new_line(); break;
    case '\r': s.col = 0; break;
    case '\b':
      if (s.col > 0) --s.col;
      break;
    case '\a': break;
    default:
      s.cells[static_cast<std::size_t>(s.row * kTextCols + s.col)] = Cell{byte, kNormalAttr};
      // The BIOS moves to the next line as soon as the last column is written.
      if (++s.col == kTextCols) new_line();
      break;
  }
  touch();
}

void text_clear() {
  State& s = state();
  s.cells = blank_cells();
  s.row = 0;
  s.col = 0;
  touch();
}

const Cell* text_cells() { return state().cells.data(); }

int cursor_row() { return state().row; }

int cursor_col() { return state().col; }

std::uint64_t generation() { return state().generation; }

void touch() { ++state().generation; }

Colours dac_colours() {
  const auto& dac = state().dac;
  Colours rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = static_cast<std::uint32_t>(to_8bit(dac[i * 3])) << 16 |
             static_cast<std::uint32_t>(to_8bit(dac[i * 3 + 1])) << 8 |
             static_cast<std::uint32_t>(to_8bit(dac[i * 3 + 2]));
  }
  return rgb;
}

IndexedScreen indexed(bool cursor_on) {
  const State& s = state();
  bool changed = s.mode != g_indexed.mode || g_indexed.version == 0;
  g_indexed.mode = s.mode;
  IndexedScreen screen;
  if (s.mode == Mode::Text) {
    changed = update_text_picture(cursor_on) || changed;
    screen = {g_text.pixels.data(), kTextWidth, kTextHeight};
  } else {
    // The page is written in place; only the generation tells it changed.
    changed = changed || s.generation != g_indexed.page_generation;
    g_indexed.page_generation = s.generation;
    screen = {page_indices(), kScreenWidth, kScreenHeight};
  }
  if (changed) ++g_indexed.version;
  screen.version = g_indexed.version;
  return screen;
}

void compose(std::vector<std::uint32_t>& rgb, int& width, int& height, bool cursor_on) {
  const Colours lookup = dac_colours();
  const IndexedScreen screen = indexed(cursor_on);
  width = screen.width;
  height = screen.height;
  rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::transform(screen.pixels, screen.pixels + rgb.size(), rgb.begin(),
                 [&lookup](std::uint8_t index) { return lookup[index]; });
}

}  // namespace vga
