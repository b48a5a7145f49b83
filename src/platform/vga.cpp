// The emulated VGA's state: DAC, video memory, text cells and cursor, and
// the picture they make. Everything that writes it bumps the generation so a
// backend can tell when there is something new to show.
#include "platform/vga.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/fonts.h"
#include "platform/session.h"

namespace vga {
namespace {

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

std::uint8_t to_8bit(std::uint8_t v6) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(v6 & 63) * 255 + 31) / 63);
}

bool same_cell(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

Vga& current() { return pc::current().vga; }

}  // namespace

Vga::Vga() : dac_(kDefaultPalette), cells_(blank_cells()) {}

int Vga::refresh_hz() const { return mode_ == Mode::Text ? kTextRefreshHz : kGraphicsRefreshHz; }

void Vga::load_default_palette() {
  dac_ = kDefaultPalette;
  touch();
}

void Vga::clear_memory() {
  memory_.fill(0);
  touch();
}

void Vga::set_visible_page_offset(std::uint16_t offs) {
  visible_offset_ = offs;
  touch();
}

void Vga::set_mode(Mode m) {
  mode_ = m;
  touch();
}

void Vga::scroll_up() {
  std::copy(cells_.begin() + kTextCols, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kTextCols, cells_.end(), Cell{kBlankChar, kNormalAttr});
}

void Vga::new_line() {
  col_ = 0;
  if (row_ == kTextRows - 1) {
    scroll_up();
  } else {
    ++row_;
  }
}

void Vga::text_put(std::uint8_t byte) {
  switch (byte) {
    case '\n': new_line(); break;
    case '\r': col_ = 0; break;
    case '\b':
      if (col_ > 0) --col_;
      break;
    case '\a': break;
    default:
      cells_[static_cast<std::size_t>(row_ * kTextCols + col_)] = Cell{byte, kNormalAttr};
      // The BIOS moves to the next line as soon as the last column is written.
      if (++col_ == kTextCols) new_line();
      break;
  }
  touch();
}

void Vga::text_clear() {
  cells_ = blank_cells();
  row_ = 0;
  col_ = 0;
  touch();
}

Colours Vga::dac_colours() const {
  Colours rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = static_cast<std::uint32_t>(to_8bit(dac_[i * 3])) << 16 |
             static_cast<std::uint32_t>(to_8bit(dac_[i * 3 + 1])) << 8 |
             static_cast<std::uint32_t>(to_8bit(dac_[i * 3 + 2]));
  }
  return rgb;
}

void Vga::draw_cell(int cell, bool with_cursor) {
  const Cell c = cells_[static_cast<std::size_t>(cell)];
  const int row = cell / kTextCols;
  const int col = cell % kTextCols;
  const auto fg = static_cast<std::uint8_t>(c.attr & 15);
  const auto bg = static_cast<std::uint8_t>((c.attr >> 4) & 7);
  // Line-drawing characters repeat their last column so box lines join.
  const bool wide = c.ch >= 0xC0 && c.ch <= 0xDF;
  const std::uint8_t* glyph = fonts::kText8x16[c.ch];
  for (int line = 0; line < kCellHeight; ++line) {
    std::uint8_t* px =
        text_.pixels.data() +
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
bool Vga::update_text_picture(bool cursor_on) {
  const int want_cursor = cursor_on ? row_ * kTextCols + col_ : -1;
  const bool cells_changed =
      !text_.valid || std::memcmp(cells_.data(), text_.drawn.data(), sizeof cells_) != 0;
  if (cells_changed) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (text_.valid && same_cell(cells_[i], text_.drawn[i])) continue;
      draw_cell(static_cast<int>(i), static_cast<int>(i) == want_cursor);
      text_.drawn[i] = cells_[i];
    }
    text_.valid = true;
  }
  const bool cursor_moved = text_.cursor_cell != want_cursor;
  if (cursor_moved) {
    if (text_.cursor_cell >= 0) draw_cell(text_.cursor_cell, false);
    if (want_cursor >= 0) draw_cell(want_cursor, true);
    text_.cursor_cell = want_cursor;
  }
  return cells_changed || cursor_moved;
}

const std::uint8_t* Vga::visible_page() {
  const std::size_t pixels = wrapped_page_.size();
  const std::size_t start = static_cast<std::size_t>(visible_offset_) * 4;
  if (start + pixels <= kMemoryBytes) return memory_.data() + start;
  // The CRTC's address counter wraps within the 64 KiB of each plane, which
  // is the linear view wrapping at its end.
  const std::size_t before_wrap = kMemoryBytes - start;
  std::copy_n(memory_.data() + start, before_wrap, wrapped_page_.data());
  std::copy_n(memory_.data(), pixels - before_wrap, wrapped_page_.data() + before_wrap);
  return wrapped_page_.data();
}

IndexedScreen Vga::indexed(bool cursor_on) {
  bool changed = mode_ != indexed_.mode || indexed_.version == 0;
  indexed_.mode = mode_;
  IndexedScreen screen;
  if (mode_ == Mode::Text) {
    changed = update_text_picture(cursor_on) || changed;
    screen = {text_.pixels.data(), kTextWidth, kTextHeight};
  } else {
    // The page is written in place; only the generation tells it changed.
    changed = changed || generation_ != indexed_.page_generation;
    indexed_.page_generation = generation_;
    screen = {visible_page(), kScreenWidth, kScreenHeight};
  }
  if (changed) ++indexed_.version;
  screen.version = indexed_.version;
  return screen;
}

void Vga::compose(std::vector<std::uint32_t>& rgb, int& width, int& height, bool cursor_on) {
  const Colours lookup = dac_colours();
  const IndexedScreen screen = indexed(cursor_on);
  width = screen.width;
  height = screen.height;
  rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::transform(screen.pixels, screen.pixels + rgb.size(), rgb.begin(),
                 [&lookup](std::uint8_t index) { return lookup[index]; });
}

Mode mode() { return current().mode(); }
int refresh_hz() { return current().refresh_hz(); }
std::uint8_t* dac() { return current().dac(); }
void load_default_palette() { current().load_default_palette(); }
std::uint8_t* memory() { return current().memory(); }
void clear_memory() { current().clear_memory(); }
std::uint16_t visible_page_offset() { return current().visible_page_offset(); }
void set_visible_page_offset(std::uint16_t offs) { current().set_visible_page_offset(offs); }
void set_mode(Mode m) { current().set_mode(m); }
void text_put(std::uint8_t byte) { current().text_put(byte); }
void text_clear() { current().text_clear(); }
const Cell* text_cells() { return current().text_cells(); }
int cursor_row() { return current().cursor_row(); }
int cursor_col() { return current().cursor_col(); }
std::uint64_t generation() { return current().generation(); }
void touch() { current().touch(); }
Colours dac_colours() { return current().dac_colours(); }
IndexedScreen indexed(bool cursor_on) { return current().indexed(cursor_on); }
void compose(std::vector<std::uint32_t>& rgb, int& width, int& height, bool cursor_on) {
  current().compose(rgb, width, height, cursor_on);
}

}  // namespace vga
