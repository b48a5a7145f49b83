// The emulated VGA: its default palette, the DAC and status ports, the text
// screen's cursor and scrolling, and the picture compose makes of it all.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/ports.h"
#include "platform/vga.h"

namespace {

// Drives the emulated VGA through its ports, text_put and the x_ drawing calls, then checks the
// DAC bytes, text cells, cursor and finished picture. The DAC holds 256 entries of three six-bit
// channels; vga::indexed gives the screen as indices into it, and vga::compose gives the same
// screen as 0xRRGGBB colours, the form Rgb8 builds. This state is global and outlives a test, so
// tests set the mode, cells or entries they depend on before looking. The later tests redraw the
// text screen on their own with FreshText and hold the kept picture against it.
std::uint32_t Rgb8(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

// Writes the DAC array directly, past the ports and their six-bit mask, so callers pass 0 to 63.
// Entry 10 is bytes 30 to 32.
void SetEntry(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* entry = vga::dac() + index * 3;
  entry[0] = r;
  entry[1] = g;
  entry[2] = b;
}

struct Entry {
  int index;
  std::uint8_t r, g, b;
};

// Checked against a dump of a real VGA's mode 13h palette.
TEST(DefaultPalette, TellingEntries) {
  // The coloured part falls into three brightness groups of 72 entries, starting at 32, 104 and
  // 176, each made of three saturations of 24 hues. That puts the bright saturations at 32, 56 and
  // 80, and the end of the last group at 176 + 71 = 247.
  const Entry entries[] = {
      // The sixteen CGA/EGA colours.
      {0, 0, 0, 0},
      {1, 0, 0, 42},
      {6, 42, 21, 0},
      {7, 42, 42, 42},
      {8, 21, 21, 21},
      {9, 21, 21, 63},
      {14, 63, 63, 21},
      {15, 63, 63, 63},
      // Sixteen greys.
      {16, 0, 0, 0},
      {17, 5, 5, 5},
      {24, 28, 28, 28},
      {28, 45, 45, 45},
      {31, 63, 63, 63},
      // Bright: strong, medium and weak saturation; the hues run blue,
      // magenta, red, yellow, green, cyan and back towards blue.
      {32, 0, 0, 63},
      {33, 16, 0, 63},
      {36, 63, 0, 63},
      {40, 63, 0, 0},
      {43, 63, 47, 0},
      {44, 63, 63, 0},
      {48, 0, 63, 0},
      {52, 0, 63, 63},
      {55, 0, 16, 63},
      {56, 31, 31, 63},
      {57, 39, 31, 63},
      {79, 31, 39, 63},
      {80, 45, 45, 63},
      {83, 58, 45, 63},
      {103, 45, 49, 63},
      // Dark.
      {104, 0, 0, 28},
      {107, 21, 0, 28},
      {128, 14, 14, 28},
      {152, 20, 20, 28},
      {175, 20, 22, 28},
      // Darker still.
      {176, 0, 0, 16},
      {179, 12, 0, 16},
      {200, 8, 8, 16},
      {224, 11, 11, 16},
      {247, 11, 12, 16},
      // And black to the end.
      {248, 0, 0, 0},
      {255, 0, 0, 0},
  };
  vga::load_default_palette();
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.index);
    const std::uint8_t* rgb = vga::dac() + e.index * 3;
    EXPECT_EQ(rgb[0], e.r);
    EXPECT_EQ(rgb[1], e.g);
    EXPECT_EQ(rgb[2], e.b);
  }
}

// --- ports ---

TEST(DacPorts, WriteIndexMovesOnAfterEachThirdByte) {
  vga::load_default_palette();
  // Port 0x3C8 sets the entry to write and 0x3C9 takes its red, green and blue in turn. Nine bytes
  // from entry 254 on fill 254 with 1, 2, 3, then 255 with 4, 5, 6, then entry 0 with 7, 8, 9.
  outportb(0x3C8, 254);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const std::uint8_t b : bytes) outportb(0x3C9, b);
  EXPECT_EQ(vga::dac()[254 * 3], 1);
  EXPECT_EQ(vga::dac()[255 * 3 + 2], 6);
  EXPECT_EQ(vga::dac()[0], 7) << "the index wraps from 255 to 0";
  EXPECT_EQ(vga::dac()[2], 9);
}

TEST(DacPorts, AnEntryChangesOnlyWithItsThirdByte) {
  SetEntry(10, 11, 12, 13);
  outportb(0x3C8, 10);
  outportb(0x3C9, 40);
  outportb(0x3C9, 41);
  // Two bytes are in but held back: entry 10 still has its old red at byte 10 * 3 = 30, so a
  // colour half written never reaches the screen.
  EXPECT_EQ(vga::dac()[30], 11);
  outportb(0x3C9, 42);
  EXPECT_EQ(vga::dac()[30], 40);
  EXPECT_EQ(vga::dac()[32], 42);
}

TEST(DacPorts, KeepsSixBitsPerChannel) {
  outportb(0x3C8, 3);
  outportb(0x3C9, 0xFF);
  outportb(0x3C9, 64);
  outportb(0x3C9, 0x7F);
  // The upper two bits are dropped, not clamped: 0xFF and 0x7F leave 63, while 64 leaves 0.
  EXPECT_EQ(vga::dac()[9], 63);
  EXPECT_EQ(vga::dac()[10], 0);
  EXPECT_EQ(vga::dac()[11], 63);
}

TEST(DacPorts, ReadIndexMovesOnAfterEachThirdByte) {
  for (int i = 0; i < 256; ++i) SetEntry(i, static_cast<std::uint8_t>(i % 64), 1, 2);
  outportb(0x3C7, 255);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(inportb(0x3C9));
  EXPECT_EQ(read, (std::vector<int>{63, 1, 2, 0, 1, 2}));
  // Writing the index again starts at red whatever was read before.
  outportb(0x3C7, 40);
  (void)inportb(0x3C9);
  // One byte of entry 40 has been read, so green would be next if the index write did not start
  // the triple again.
  outportb(0x3C7, 41);
  EXPECT_EQ(inportb(0x3C9), 41);
}

// The status port's retrace bit: once inside a retrace, reads alternate
// "display" (no wait) and "retrace" (after one host retrace).
TEST(StatusPort, EveryRetraceReadCostsOneHostRetrace) {
  // Bit 3 (value 8) of the status port means retrace. Reading until it shows puts the port in a
  // known phase whatever ran before.
  while (!(inportb(0x3DA) & 8)) {
  }
  struct Read {
    std::uint8_t bits;
    std::uint64_t waits;
  };
  const Read expected[] = {{0, 0}, {8, 1}, {0, 0}, {8, 1}, {0, 0}};
  for (const Read& e : expected) {
    const std::uint64_t before = host::retrace_count();
    EXPECT_EQ(inportb(0x3DA) & 8, e.bits);
    EXPECT_EQ(host::retrace_count() - before, e.waits);
  }
}

// As the retrace wait polls it, from where the last wait left the port.
TEST(StatusPort, PollingLoopWaitsExactlyOneRetrace) {
  while (!(inportb(0x3DA) & 8)) {
  }
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t before = host::retrace_count();
    // The first loop leaves the retrace the port last reported, at no cost: its first read gives
    // 0. The second loop's first read waits for one host retrace and gives 8, so a pass adds
    // exactly 1.
    while (inportb(0x3DA) & 8) {
    }
    while (!(inportb(0x3DA) & 8)) {
    }
    EXPECT_EQ(host::retrace_count() - before, 1u);
  }
}

// --- the text screen ---

struct TextCase {
  const char* name;
  std::string bytes;
  int row, col;      // cursor afterwards
  std::string row0;  // the first characters of row 0
  std::string row1;  // ... and of row 1
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

std::string RowText(int row, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text.push_back(static_cast<char>(vga::text_cells()[static_cast<std::size_t>(row) * 80 + i].ch));
  }
  return text;
}

class TextPut : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextPut, MovesTheCursorAndWritesCells) {
  const TextCase& c = GetParam();
  vga::text_clear();
  for (const char b : c.bytes) vga::text_put(static_cast<std::uint8_t>(b));
  EXPECT_EQ(vga::cursor_row(), c.row);
  EXPECT_EQ(vga::cursor_col(), c.col);
  // Compares as many cells as the case lists, so trailing spaces in row0 and row1 are checks that
  // those cells stayed blank.
  EXPECT_EQ(RowText(0, c.row0.size()), c.row0);
  EXPECT_EQ(RowText(1, c.row1.size()), c.row1);
}

// Eighty x fill columns 0 to 79, and the y after them lands in row 1, column 0, leaving the cursor
// at 1, 1. In AB, two backspaces and X, the cursor goes from 2 to 0 and X replaces A, while B
// stays.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TextPut,
    ::testing::Values(TextCase{"plain", "AB", 0, 2, "AB ", "  "},
                      TextCase{"line_end_goes_to_column_zero", "AB\nC", 1, 1, "AB", "C "},
                      TextCase{"dos_line_end", "AB\r\nC", 1, 1, "AB", "C "},
                      TextCase{"carriage_return_overwrites", "ABC\rX", 0, 1, "XBC", " "},
                      TextCase{"backspace_does_not_erase", "AB\b\bX", 0, 1, "XB", " "},
                      TextCase{"backspace_stops_at_column_zero", "\b\bA", 0, 1, "A ", " "},
                      TextCase{"bell_is_silent", "A\aB", 0, 2, "AB", " "},
                      TextCase{"wraps_after_column_79", std::string(80, 'x') + "y", 1, 1,
                               std::string(80, 'x'), "y "},
                      TextCase{"box_bytes_are_cells", "\xda\xc4\xbf", 0, 3, "\xda\xc4\xbf", " "}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows 0 to 24 get the letters a to y. The line end after y finds no row below and scrolls once,
// so a is lost, b is at the top, y is in row 23 and row 24 is blank.
TEST(TextScreen, ScrollsUpOneRowPastRow25) {
  vga::text_clear();
  for (int row = 0; row < 25; ++row) {
    vga::text_put(static_cast<std::uint8_t>('a' + row));
    vga::text_put('\r');
    vga::text_put('\n');
  }
  EXPECT_EQ(RowText(0, 1), "b");
  EXPECT_EQ(RowText(23, 1), "y");
  EXPECT_EQ(RowText(24, 1), " ");
  EXPECT_EQ(vga::cursor_row(), 24);
  EXPECT_EQ(vga::cursor_col(), 0);
  // The last column of the last row scrolls too.
  for (int i = 0; i < 80; ++i) vga::text_put('z');
  EXPECT_EQ(RowText(23, 3), "zzz");
  EXPECT_EQ(RowText(24, 1), " ");
  EXPECT_EQ(vga::cursor_row(), 24);
}

TEST(TextScreen, CellsAreLightGreyOnBlack) {
  vga::text_clear();
  vga::text_put('Q');
  // Attribute 7 is foreground 7 in the low four bits over background 0. Blank cells carry it too,
  // so a cursor underline has a visible colour on them.
  EXPECT_EQ(vga::text_cells()[0].attr, 7);
  EXPECT_EQ(vga::text_cells()[1].ch, ' ');
  EXPECT_EQ(vga::text_cells()[1].attr, 7);
}

// --- compose ---

TEST(Compose, SixBitValuesBecomeEightBit) {
  // Pairs of DAC value and expected colour byte. The top two bits are repeated at the bottom, v *
  // 4 + v / 16: 21 gives 84 + 1 = 85, 42 gives 168 + 2 = 170, and 63 reaches a full 255.
  const std::array<std::pair<int, int>, 9> cases = {
      {{0, 0}, {1, 4}, {21, 85}, {31, 125}, {32, 130}, {42, 170}, {62, 251}, {63, 255}, {16, 65}}};
  x_set_mode(1, 320);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(cases[i].first);
    // Entry 0 is left alone as the background. Blue gets 63 - v, whose widened value is exactly
    // 255 minus red's, so both channels are checked from one table.
    SetEntry(static_cast<int>(i) + 1, v, 0, static_cast<std::uint8_t>(63 - v));
    x_put_pix(static_cast<std::uint16_t>(i), 0, 0, static_cast<std::uint16_t>(i + 1));
  }
  std::vector<std::uint32_t> rgb;
  int width = 0;
  int height = 0;
  vga::compose(rgb, width, height, false);
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 240);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(rgb[i], Rgb8(cases[i].second, 0, 255 - cases[i].second));
  }
}

TEST(Compose, GraphicsShowsTheVisiblePageThroughTheDac) {
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  SetEntry(200, 63, 0, 0);
  SetEntry(201, 0, 63, 0);
  x_rect_fill(0, 0, 320, 240, HiddenPageOffs, 200);
  x_put_pix(319, 239, HiddenPageOffs, 201);
  std::vector<std::uint32_t> rgb;
  int width = 0;
  int height = 0;
  vga::compose(rgb, width, height, false);
  EXPECT_EQ(rgb[0], 0u) << "the drawn page is not on screen before the flip";
  x_page_flip(0, 0);
  vga::compose(rgb, width, height, false);
  EXPECT_EQ(rgb[0], Rgb8(255, 0, 0));
  EXPECT_EQ(rgb[320 * 240 - 1], Rgb8(0, 255, 0));
  // The DAC as it stands now, not as it was when drawn.
  SetEntry(200, 0, 0, 63);
  vga::compose(rgb, width, height, false);
  EXPECT_EQ(rgb[0], Rgb8(0, 0, 255));
}

// The display's address wraps within each plane, so a page that starts
// near the end of video memory continues at its start.
TEST(Compose, VisiblePageNearTheEndOfMemoryWrapsToItsStart) {
  x_set_mode(1, 320);
  SetEntry(1, 63, 0, 0);
  SetEntry(2, 0, 63, 0);
  x_put_pix(3, 0, 65535, 1);  // the last byte of video memory
  x_put_pix(0, 0, 0, 2);      // the first
  // Offsets count bytes within a plane, and four neighbouring pixels share one offset, a plane
  // each. From 65535, pixels 0 to 3 take the last byte of the four planes, and pixel 4 wraps to
  // offset 0 of the first plane.
  vga::set_visible_page_offset(65535);
  std::vector<std::uint32_t> rgb;
  int width = 0;
  int height = 0;
  vga::compose(rgb, width, height, false);
  ASSERT_EQ(rgb.size(), 320u * 240u);
  EXPECT_EQ(rgb[3], Rgb8(255, 0, 0));
  EXPECT_EQ(rgb[4], Rgb8(0, 255, 0));
  EXPECT_EQ(rgb[5], 0u);
}

class ComposeText : public ::testing::Test {
 protected:
  void SetUp() override {
    x_text_mode();
    // Foreground and background far apart, so a swap shows.
    SetEntry(7, 10, 20, 30);
    SetEntry(0, 1, 2, 3);
  }
  static std::uint32_t Fg() { return Rgb8(40, 81, 121); }
  static std::uint32_t Bg() { return Rgb8(4, 8, 12); }
};

// A glyph is 16 bytes, one per line, with the leftmost pixel in the top bit: column 0 tests 0x80
// and column 7 tests 0x01.
bool GlyphBit(std::uint8_t ch, int line, int column) {
  return (fonts::kText8x16[ch][line] & (0x80 >> column)) != 0;
}

TEST_F(ComposeText, CellsShowTheGlyphAndOnlyLineCharactersRepeatTheEighthColumn) {
  // Cell i holds chars[i]: letters, shades and blocks outside 0xC0..0xDF,
  // box pieces and blocks inside it.
  const std::uint8_t chars[] = {'A', 'M', 0xB0, 0xB2, 0xBF, 0xC0, 0xC4, 0xC5, 0xDB, 0xDF, 0xE0};
  // These record that the sample has glyphs with a lit eighth column both inside and outside 0xC0
  // to 0xDF. Without both, the loop could pass with the ninth-column rule wrong.
  bool saw_wide = false;
  bool saw_narrow = false;
  for (const std::uint8_t ch : chars) vga::text_put(ch);
  std::vector<std::uint32_t> rgb;
  int width = 0;
  int height = 0;
  vga::compose(rgb, width, height, false);
  ASSERT_EQ(width, 720);
  ASSERT_EQ(height, 400);
  for (std::size_t i = 0; i < sizeof chars; ++i) {
    const std::uint8_t ch = chars[i];
    SCOPED_TRACE(static_cast<int>(ch));
    const bool line_char = ch >= 0xC0 && ch <= 0xDF;
    for (int line = 0; line < 16; ++line) {
      for (int column = 0; column < 9; ++column) {
        // Cells are nine pixels wide but glyphs eight. The ninth copies the eighth for line
        // characters, so horizontal lines join up, and is background for the rest.
        const bool lit =
            column < 8 ? GlyphBit(ch, line, column) : line_char && GlyphBit(ch, line, 7);
        if (column == 8 && GlyphBit(ch, line, 7)) (line_char ? saw_wide : saw_narrow) = true;
        ASSERT_EQ(
            rgb[static_cast<std::size_t>(line) * 720 + i * 9 + static_cast<std::size_t>(column)],
            lit ? Fg() : Bg())
            << "line " << line << " column " << column;
      }
    }
  }
  EXPECT_TRUE(saw_wide && saw_narrow) << "the font leaves the ninth-column rule untested";
}

TEST_F(ComposeText, CursorIsAnUnderlineInTheForegroundWhenOn) {
  vga::text_put(' ');
  vga::text_put(' ');  // cursor in cell (0, 2)
  std::vector<std::uint32_t> on;
  std::vector<std::uint32_t> off;
  int width = 0;
  int height = 0;
  vga::compose(on, width, height, true);
  vga::compose(off, width, height, false);
  for (int line = 0; line < 16; ++line) {
    for (int x = 0; x < 720; ++x) {
      const std::size_t at = static_cast<std::size_t>(line) * 720 + static_cast<std::size_t>(x);
      // Cell 2 spans x from 2 * 9 = 18 to 26, and the cursor takes the bottom two of its 16 lines.
      const bool underline = line >= 14 && x >= 18 && x < 27;
      ASSERT_EQ(on[at], underline ? Fg() : Bg()) << x << "," << line;
      ASSERT_EQ(off[at], Bg()) << x << "," << line;
    }
  }
}

TEST_F(ComposeText, TextFollowsTheDacSoFadesDimIt) {
  vga::text_put(0xDB);  // full block: every pixel foreground
  std::vector<std::uint32_t> rgb;
  int width = 0;
  int height = 0;
  SetEntry(7, 0, 0, 0);
  vga::compose(rgb, width, height, false);
  EXPECT_EQ(rgb[0], 0u);
  SetEntry(7, 63, 63, 63);
  vga::compose(rgb, width, height, false);
  EXPECT_EQ(rgb[0], Rgb8(255, 255, 255));
}

}  // namespace

// --- the screen as DAC indices ---

// The text screen drawn from scratch, cell by cell, from what the VGA holds.
std::vector<std::uint8_t> FreshText(bool cursor_on) {
  std::vector<std::uint8_t> px(720 * 400);
  for (int cell = 0; cell < 80 * 25; ++cell) {
    const vga::Cell c = vga::text_cells()[cell];
    const int row = cell / 80;
    const int col = cell % 80;
    const bool cursor = cursor_on && row == vga::cursor_row() && col == vga::cursor_col();
    for (int line = 0; line < 16; ++line) {
      for (int x = 0; x < 9; ++x) {
        const bool lit = (cursor && line >= 14) ||
                         (x < 8 ? GlyphBit(c.ch, line, x)
                                : c.ch >= 0xC0 && c.ch <= 0xDF && GlyphBit(c.ch, line, 7));
        // Cell 81 is row 1, column 1, so its first pixel is at 16 * 720 + 9 = 11529. The
        // attribute's top bit is masked off, leaving eight background colours.
        px[static_cast<std::size_t>((row * 16 + line) * 720 + col * 9 + x)] =
            static_cast<std::uint8_t>(lit ? c.attr & 15 : (c.attr >> 4) & 7);
      }
    }
  }
  return px;
}

void Put(const std::string& bytes) {
  for (const char b : bytes) vga::text_put(static_cast<std::uint8_t>(b));
}

struct TextStep {
  const char* name;
  void (*change)();
  bool cursor_on;
};

// The text picture is kept drawn between calls; after each change it must be
// what drawing the screen from scratch gives, and compose must show it
// through the DAC as it stands.
TEST(IndexedText, KeptPictureEqualsAFreshOneAfterEachChange) {
  // The steps build on one another, each starting from the cells, cursor and DAC the last one
  // left, so their order matters. Thirty line ends are more than the 25 rows, which scrolls the
  // earlier text away.
  const TextStep steps[] = {
      {"first look", [] {}, true},
      {"characters", [] { Put("Hello \xda\xc4\xc4\xbf \xb2\xdb"); }, true},
      {"overwritten in place", [] { Put("\rJ"); }, true},
      {"cursor moved back", [] { Put("\b\b"); }, true},
      {"cursor off", [] {}, false},
      {"cursor on again", [] {}, true},
      {"a new line", [] { Put("\nsecond row"); }, true},
      {"scrolled", [] { Put(std::string(30, '\n') + "bottom"); }, true},
      {"cursor back on a character", [] { Put("\rX\b"); }, true},
      {"scrolled under a cursor that stays", [] { Put("\n"); }, true},
      {"last column wraps", [] { Put(std::string(80, 'w')); }, true},
      {"DAC only", [] { SetEntry(7, 1, 2, 3); }, true},
      {"round trip through graphics",
       [] {
         vga::set_mode(vga::Mode::Graphics);
         (void)vga::indexed(false);
         vga::set_mode(vga::Mode::Text);
       },
       true},
      {"cleared", [] { vga::text_clear(); }, true},
      {"cursor off on a cleared screen", [] {}, false},
  };
  x_text_mode();
  for (const TextStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const vga::IndexedScreen screen = vga::indexed(step.cursor_on);
    ASSERT_EQ(screen.width, 720);
    ASSERT_EQ(screen.height, 400);
    const std::vector<std::uint8_t> kept(screen.pixels, screen.pixels + 720 * 400);
    const std::vector<std::uint8_t> fresh = FreshText(step.cursor_on);
    ASSERT_EQ(kept, fresh);
    std::vector<std::uint32_t> rgb;
    int width = 0;
    int height = 0;
    vga::compose(rgb, width, height, step.cursor_on);
    const vga::Colours colours = vga::dac_colours();
    for (std::size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(rgb[i], colours[fresh[i]]) << i;
  }
}

struct VersionStep {
  const char* name;
  void (*change)();
  bool cursor_on;
  bool same_version;
};

// The version promises equal bytes: it may stay only when nothing but the
// DAC changed, and must move with every change of the picture.
TEST(IndexedScreen, VersionMovesWithThePictureAndNotWithThePalette) {
  // Typing the same character again leaves the cells equal but moves the shown cursor on, so the
  // picture differs and so must the version.
  const VersionStep steps[] = {
      {"nothing", [] {}, false, true},
      {"DAC entry", [] { SetEntry(7, 9, 9, 9); }, false, true},
      {"a character", [] { Put("a"); }, false, false},
      {"the cursor shown", [] {}, true, false},
      {"the cursor moved", [] { Put("\b"); }, true, false},
      {"the same character again", [] { Put("a"); }, true, false},
      {"the cursor hidden", [] {}, false, false},
      {"graphics mode", [] { vga::set_mode(vga::Mode::Graphics); }, false, false},
      {"graphics, nothing", [] {}, false, true},
      {"a pixel", [] { x_put_pix(5, 5, 0, 3); }, false, false},
      {"another page shown", [] { vga::set_visible_page_offset(19200); }, false, false},
      {"text mode", [] { vga::set_mode(vga::Mode::Text); }, false, false},
  };
  x_text_mode();
  std::uint64_t version = vga::indexed(false).version;
  for (const VersionStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const std::uint64_t now = vga::indexed(step.cursor_on).version;
    EXPECT_NE(now, 0u);
    EXPECT_EQ(now == version, step.same_version);
    version = now;
  }
}

TEST(IndexedScreen, GraphicsIsTheVisiblePageAndWrapsAtTheEndOfMemory) {
  x_set_mode(1, 320);
  // Fills the first and last 76800 bytes with patterns whose periods, 251 and 241, do not divide
  // the 320-pixel row, so bytes taken from a row too early or late would not match.
  for (int i = 0; i < 320 * 240; ++i) {
    vga::memory()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 251);
    vga::memory()[vga::kMemoryBytes - 1 - static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(i % 241);
  }
  // The bytes were written past the drawing calls, so touch() has to announce the change.
  vga::touch();
  struct Page {
    std::uint16_t offs;
    std::size_t start;
  };
  // The second page, and one 100 bytes short of the end of video memory.
  const Page pages[] = {{19200, 19200 * 4}, {65535 - 24, vga::kMemoryBytes - 100}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.offs);
    vga::set_visible_page_offset(page.offs);
    const vga::IndexedScreen screen = vga::indexed(false);
    ASSERT_EQ(screen.width, 320);
    ASSERT_EQ(screen.height, 240);
    for (std::size_t i = 0; i < 320 * 240; ++i) {
      // Memory is addressed here as offset * 4 + plane. The second page starts at (65535 - 24) * 4
      // = 262044, 100 bytes short of the end, so its pixel 100 comes from byte 0.
      ASSERT_EQ(screen.pixels[i], vga::memory()[(page.start + i) % vga::kMemoryBytes]) << i;
    }
  }
}
