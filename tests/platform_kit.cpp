// The kit's calls other than the triangle: modes and pages, rectangles,
// pixels, lines, text, and the trace line each call writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/pc/modex.h"
#include "platform/vga.h"
#include "support/trace_capture.h"

namespace {

using kaltest::TraceCapture;
using Memory = std::vector<std::uint8_t>;

// Page offsets count groups of four pixels, so a 320 by 240 page takes 76800 / 4 = 19200 units and
// the second page starts right after the first.
constexpr std::uint16_t kPage1 = 19200;

// A copy of all video memory, so comparing it with an expected image also catches stray writes far
// from the shape that was drawn.
Memory Snapshot() { return Memory(vga::memory(), vga::memory() + vga::kMemoryBytes); }
Memory Blank() { return Memory(vga::kMemoryBytes, 0); }

// Turns a page offset and a pixel into a byte index: At(kPage1, 319, 239) is 76800 + 76480 + 319 =
// 153599. Nothing is clipped, so column 320 of one row is column 0 of the next.
std::size_t At(std::uint16_t page, int x, int y) {
  return static_cast<std::size_t>(page) * 4 + static_cast<std::size_t>(y) * 320 +
         static_cast<std::size_t>(x);
}

class Kit : public ::testing::Test {
 protected:
  // The mode must be set before double buffering, because x_set_mode goes back to a single page
  // and would undo it.
  void SetUp() override {
    x_set_mode(1, 320);
    x_set_doublebuffer(240);
  }
};

// --- modes and pages ---

TEST_F(Kit, SetModeClearsMemoryLoadsTheDefaultPaletteAndUsesOnePage) {
  // Dirties the second page and the palette first; together with the hidden page offset left by
  // SetUp, this gives the mode set something to reset.
  x_put_pix(5, 5, kPage1, 9);
  vga::dac()[3] = 1;
  x_set_mode(1, 320);
  EXPECT_EQ(vga::mode(), vga::Mode::Graphics);
  EXPECT_TRUE(Snapshot() == Blank());
  EXPECT_EQ(VisiblePageOffs, 0);
  EXPECT_EQ(HiddenPageOffs, 0);
  EXPECT_EQ(vga::visible_page_offset(), 0);
  // The DAC holds three bytes per entry, red first, so entry 1 takes indexes 3 to 5 and its blue
  // is at 5.
  EXPECT_EQ(vga::dac()[3], 0) << "entry 1 of the default palette is 0,0,42";
  EXPECT_EQ(vga::dac()[5], 42);
}

TEST_F(Kit, DoubleBufferShowsPageZeroAndDrawsTheOther) {
  EXPECT_EQ(VisiblePageOffs, 0);
  EXPECT_EQ(HiddenPageOffs, kPage1);
  EXPECT_EQ(vga::visible_page_offset(), 0);
}

TEST_F(Kit, PageFlipSwapsShowsTheDrawnPageAndWaitsOneRetrace) {
  // The host's counters keep running, so the test compares differences instead of absolute values.
  const std::uint64_t retraces = host::retrace_count();
  const std::uint64_t flips = host::flip_count();
  x_page_flip(0, 0);
  EXPECT_EQ(VisiblePageOffs, kPage1);
  EXPECT_EQ(HiddenPageOffs, 0);
  EXPECT_EQ(vga::visible_page_offset(), kPage1);
  EXPECT_EQ(host::retrace_count() - retraces, 1u);
  EXPECT_EQ(host::flip_count() - flips, 1u);
  x_page_flip(0, 0);
  EXPECT_EQ(VisiblePageOffs, 0);
  EXPECT_EQ(HiddenPageOffs, kPage1);
  EXPECT_EQ(vga::visible_page_offset(), 0);
}

TEST_F(Kit, TextModeClearsEverythingAlsoWhenAlreadyInTextMode) {
  // The first pass starts in graphics mode and the second in the text mode the first one left,
  // which covers both ways in.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    x_put_pix(1, 1, 0, 3);
    // The letter fills cell 0 and moves the cursor right, and the line feed moves it down, so the
    // checks below can tell a cleared screen from an untouched one.
    vga::text_put('A');
    vga::text_put('\n');
    vga::dac()[21] = 0;
    x_text_mode();
    EXPECT_EQ(vga::mode(), vga::Mode::Text);
    EXPECT_TRUE(Snapshot() == Blank());
    EXPECT_EQ(vga::cursor_row(), 0);
    EXPECT_EQ(vga::cursor_col(), 0);
    EXPECT_EQ(vga::text_cells()[0].ch, ' ');
    EXPECT_EQ(vga::dac()[21], 42) << "entry 7 of the default palette is 42,42,42";
  }
}

// --- rectangles ---

struct RectCase {
  const char* name;
  // Start corner, end corner and page offset; the end column and end row are themselves not
  // filled.
  std::uint16_t sx, sy, ex, ey, page;
};

TEST_F(Kit, RectFillCoversStartToEndExclusive) {
  // In the case that runs past the row, columns 320 to 339 of row 5 land on columns 0 to 19 of row
  // 6, since (5 * 320 + 320) is 6 * 320.
  const RectCase cases[] = {
      {"small", 10, 20, 14, 23, 0},
      {"one_pixel", 7, 9, 8, 10, kPage1},
      {"whole_page", 0, 0, 320, 240, kPage1},
      {"erase_box_of_the_first_frames", 0, 0, 320, 240, 0},
      {"width_past_the_row_runs_on", 300, 5, 340, 7, 0},
      {"end_x_not_past_start", 10, 10, 10, 20, 0},
      {"end_x_before_start", 10, 10, 5, 20, 0},
      {"end_y_not_past_start", 10, 10, 20, 10, 0},
      {"end_y_before_start", 10, 10, 20, 3, 0},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    vga::clear_memory();
    x_rect_fill(c.sx, c.sy, c.ex, c.ey, c.page, 77);
    Memory expected = Blank();
    // When an end is not past its start these loops do not run, so the expected memory stays blank
    // and the call must draw nothing.
    for (int y = c.sy; y < c.ey; ++y) {
      for (int x = c.sx; x < c.ex; ++x) expected[At(c.page, x, y)] = 77;
    }
    EXPECT_TRUE(Snapshot() == expected);
  }
}

// Page 0 ends at byte 76799, directly before page 1, so an erase even one pixel too long would
// wipe the 4 checked at page 1's first pixel.
TEST_F(Kit, RectFillFirstFramesEraseLeavesTheOtherPageAlone) {
  x_rect_fill(0, 0, 320, 240, kPage1, 4);
  x_rect_fill(0, 0, 320, 240, 0, 0);
  EXPECT_EQ(vga::memory()[At(kPage1, 0, 0)], 4);
  EXPECT_EQ(vga::memory()[At(kPage1, 319, 239)], 4);
  EXPECT_EQ(vga::memory()[At(0, 319, 239)], 0);
}

// --- pixels and lines ---

TEST_F(Kit, PutPixSetsOneByteOfItsPage) {
  x_put_pix(319, 239, kPage1, 0x1FF);
  Memory expected = Blank();
  expected[At(kPage1, 319, 239)] = 0xFF;  // a pixel holds the colour's low byte
  EXPECT_TRUE(Snapshot() == expected);
}

// The kit clips nothing, but what would land outside video memory is
// dropped (AddressSanitizer reports any write beyond it).
TEST_F(Kit, WritesOutsideVideoMemoryAreDropped) {
  std::uint8_t* const last = vga::memory() + vga::kMemoryBytes - 1;
  x_put_pix(65535, 65535, 65535, 1);
  // 65535 * 4 + 3 = 262143, the last index of the 262144 bytes of video memory.
  x_put_pix(3, 0, 65535, 1);  // the last byte there is
  EXPECT_EQ(*last, 1);
  // Only the first four pixels of row 0 fit, bytes 262140 to 262143; the last of them changes from
  // 1 to 2.
  x_rect_fill(0, 0, 65535, 65535, 65535, 2);
  EXPECT_EQ(*last, 2) << "the part that fits is filled";
  // The line's first pixel fits, at byte 262140, but its next step is already 321 bytes further
  // on. Neither it nor the text may change the last byte, so that stays 2.
  x_line(0, 0, 32767, 32767, 3, 65535);
  x_printf(65535, 65535, 65535, 4, "%s", "beyond");
  x_printf(0, 239, 65535, 4, "%s", "beyond");
  EXPECT_EQ(*last, 2);
}

struct LineCase {
  const char* name;
  // Kept as int so that the differences below can be negative for lines drawn backwards; the
  // values become 16-bit words only at the call.
  int x1, y1, x2, y2;
};

TEST_F(Kit, LineDrawsBothEndsAndAConnectedPath) {
  const LineCase cases[] = {
      {"horizontal", 10, 10, 30, 10}, {"vertical", 5, 229, 5, 239}, {"diagonal", 0, 0, 20, 20},
      {"shallow", 3, 4, 50, 17},      {"steep", 40, 2, 47, 90},     {"backwards", 300, 200, 10, 30},
      {"one_point", 8, 8, 8, 8},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    vga::clear_memory();
    // x_line takes the colour before the page, the reverse of x_put_pix, x_rect_fill and x_printf.
    x_line(static_cast<std::uint16_t>(c.x1), static_cast<std::uint16_t>(c.y1),
           static_cast<std::uint16_t>(c.x2), static_cast<std::uint16_t>(c.y2), 6, kPage1);
    const Memory m = Snapshot();
    EXPECT_EQ(m[At(kPage1, c.x1, c.y1)], 6);
    EXPECT_EQ(m[At(kPage1, c.x2, c.y2)], 6);
    // One pixel per step along the longer axis, nothing else.
    const auto pixels = std::count(m.begin(), m.end(), 6);
    // The count runs over all of memory, so pixels outside the line's box fail here. The shallow
    // case spans 47 columns and 13 rows and must give 48 pixels; the single point gives 1.
    EXPECT_EQ(pixels, std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);
    // Every pixel lies in the line's box and within half a pixel of it.
    for (int y = std::min(c.y1, c.y2); y <= std::max(c.y1, c.y2); ++y) {
      for (int x = std::min(c.x1, c.x2); x <= std::max(c.x1, c.x2); ++x) {
        if (m[At(kPage1, x, y)] != 6) continue;
        // This cross product is the pixel's offset from the line along the shorter axis,
        // multiplied by the longer extent, which keeps the test in whole numbers. In the shallow
        // case pixel (5,5) gives 47 - 26 = 21, and 42 is within 47; (5,4) gives -26, and 52 is too
        // far.
        const long cross = static_cast<long>(c.x2 - c.x1) * (y - c.y1) -
                           static_cast<long>(c.y2 - c.y1) * (x - c.x1);
        const long length = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        EXPECT_LE(2 * std::abs(cross), length == 0 ? 0 : length) << x << "," << y;
      }
    }
  }
}

// --- text ---

class KitText : public Kit {
 protected:
  // Glyph pixels take the colour; everything else keeps the background.
  static Memory Expected(std::uint16_t page, int x, int y, const std::string& text,
                         std::uint8_t color, std::uint8_t background) {
    // Builds the image from the font table itself. The background has to go in first, because the
    // glyphs then overwrite single pixels of it.
    Memory m = Blank();
    for (int row = 0; row < 240; ++row) {
      for (int col = 0; col < 320; ++col) m[At(page, col, row)] = background;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Where char is signed, bytes past 127 would be negative and index before the font table.
      const auto ch = static_cast<unsigned char>(text[i]);
      // A skipped character still uses up its cell, because the position comes from i.
      if (ch >= 128) continue;
      for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
          // The top bit of a font row is its leftmost pixel: column 2 tests 0x20.
          if (fonts::kSmall8x8[ch][row] & (0x80 >> col)) {
            m[At(page, x + static_cast<int>(i) * 8 + col, y + row)] = color;
          }
        }
      }
    }
    return m;
  }
};

TEST_F(KitText, PrintfSetsGlyphPixelsOnlyEightPixelsApart) {
  x_rect_fill(0, 0, 320, 240, kPage1, 9);
  // The text is 21 characters long, so it ends at column 13 + 21 * 8 - 1 = 180 and stays within
  // its rows.
  x_printf(13, 50, kPage1, 4, "Number of frames = %u", 42u);
  EXPECT_TRUE(Snapshot() == Expected(kPage1, 13, 50, "Number of frames = 42", 4, 9));
}

TEST_F(KitText, PrintfKeepsAtMost99Characters) {
  const std::string long_text(150, 'M');
  TraceCapture capture;
  // Cell 40 starts at column 320, so it lands on cell 0 one row lower. The overlap does not depend
  // on drawing order, since glyphs set pixels in one colour and never clear any.
  x_printf(0, 0, 0, 15, "%s", long_text.c_str());
  EXPECT_EQ(capture.Lines(),
            std::vector<std::string>{"printf 0 0 0 15 " + long_text.substr(0, 99)});
  // 99 cells reach column 792: rows run on through memory, as the kit clips nothing.
  EXPECT_TRUE(Snapshot() == Expected(0, 0, 0, long_text.substr(0, 99), 15, 0));
}

TEST_F(KitText, PrintfDrawsNothingForCharactersPast127) {
  x_printf(0, 0, 0, 15, "%s", "\xdb\xc4\x80");
  EXPECT_TRUE(Snapshot() == Blank());
}

// --- trace lines, with the arguments as received ---

TEST_F(Kit, EachCallWritesItsTraceLine) {
  // Starts after SetUp has run, so the fixture's own mode calls are not among the expected lines.
  TraceCapture capture;
  x_text_init();
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  x_rect_fill(100, 50, 202, 152, kPage1, 0);
  // 65526 is -10 as a 16-bit word, and the trace shows the unsigned word.
  x_triangle(65526, 2, 3, 4, 500, 6, 33, kPage1);
  x_line(0, 229, 0, 239, 255, kPage1);
  x_put_pix(400, 300, kPage1, 15);
  // The text drawn is 12, a backslash and the byte 0xc4. The trace doubles the backslash and
  // spells the byte as \xc4, so the two cannot be confused.
  x_printf(7, 8, kPage1, 4, "%i\\%c", 12, '\xc4');
  x_page_flip(0, 0);
  x_text_mode();
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                 "text_init",
                                 "set_mode 1 320",
                                 "set_doublebuffer 240",
                                 "rect_fill 100 50 202 152 19200 0",
                                 "triangle 65526 2 3 4 500 6 33 19200",
                                 "line 0 229 0 239 255 19200",
                                 "put_pix 400 300 19200 15",
                                 "printf 7 8 19200 4 12\\\\\\xc4",
                                 "page_flip 0 0",
                                 "text_mode",
                             }));
}

}  // namespace
