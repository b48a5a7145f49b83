// The built-in fonts: a few glyphs whose shape is known, checked in both
// fonts, so a wrong code page mapping, a row order or bit order slip, or a
// box set that does not join shows up here rather than on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "platform/fonts.h"

namespace {

constexpr int kGlyphWidth_px = 8;

using Glyph = std::span<const std::uint8_t>;

Glyph text_glyph(int code) { return fonts::kText8x16[code]; }
Glyph small_glyph(int code) { return fonts::kSmall8x8[code]; }

struct FontView {
  const char* name;
  Glyph (*glyph)(int code);
  int rows_per_glyph;
  // The row a letter leaves empty as the gap between lines: the 16-row font
  // keeps it above the letters, the 8-row font below.
  int gap_row;
};

void PrintTo(const FontView& font, std::ostream* out) { *out << font.name; }

bool pixel(Glyph glyph, int row, int column) {
  // Bit 7 is the leftmost pixel.
  return (glyph[static_cast<std::size_t>(row)] & (0x80u >> column)) != 0;
}

// The first row whose eight pixels are all set, or -1.
int full_row(Glyph glyph) {
  for (std::size_t row = 0; row < glyph.size(); ++row) {
    if (glyph[row] == 0xFF) return static_cast<int>(row);
  }
  return -1;
}

// The first column set in every row, or -1.
int full_column(Glyph glyph) {
  for (int column = 0; column < kGlyphWidth_px; ++column) {
    bool all_rows = true;
    for (std::size_t row = 0; row < glyph.size(); ++row) {
      all_rows = all_rows && pixel(glyph, static_cast<int>(row), column);
    }
    if (all_rows) return column;
  }
  return -1;
}

class FontGlyphs : public testing::TestWithParam<FontView> {};

TEST_P(FontGlyphs, LetterALeavesTheLineGapBlank) {
  const auto a = GetParam().glyph('A');
  EXPECT_EQ(a[static_cast<std::size_t>(GetParam().gap_row)], 0);
  int set_rows = 0;
  for (const std::uint8_t row : a) set_rows += row != 0 ? 1 : 0;
  EXPECT_GE(set_rows, GetParam().rows_per_glyph / 2);
}

TEST_P(FontGlyphs, SpaceIsBlank) {
  for (const std::uint8_t row : GetParam().glyph(' ')) EXPECT_EQ(row, 0);
}

TEST_P(FontGlyphs, FullBlockIsAllSet) {
  for (const std::uint8_t row : GetParam().glyph(0xDB)) EXPECT_EQ(row, 0xFF);
}

TEST_P(FontGlyphs, BoxLinesRunEdgeToEdgeAndTheCornerJoinsThem) {
  const FontView& font = GetParam();
  const int line_row = full_row(font.glyph(0xC4));
  const int line_column = full_column(font.glyph(0xB3));
  ASSERT_GE(line_row, 0) << "0xC4 needs a row that spans the cell";
  ASSERT_GE(line_column, 0) << "0xB3 needs a column that spans the cell";

  // 0xDA, the top left corner, must continue both lines, or boxes drawn
  // from these characters show gaps at their corners.
  const auto corner = font.glyph(0xDA);
  const int last_row = font.rows_per_glyph - 1;
  EXPECT_TRUE(pixel(corner, line_row, kGlyphWidth_px - 1)) << "joins the line to its right";
  EXPECT_FALSE(pixel(corner, line_row, 0)) << "stops short of the left edge";
  EXPECT_TRUE(pixel(corner, last_row, line_column)) << "joins the line below";
  EXPECT_FALSE(pixel(corner, 0, line_column)) << "stops short of the top edge";
  for (int row = line_row; row <= last_row; ++row) {
    EXPECT_TRUE(pixel(corner, row, line_column)) << "gap in the down stroke at row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(BothFonts, FontGlyphs,
                         testing::Values(FontView{"Text8x16", text_glyph, 16, 0},
                                         FontView{"Small8x8", small_glyph, 8, 7}),
                         [](const testing::TestParamInfo<FontView>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
