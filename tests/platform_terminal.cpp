// The terminal backend's parts that need no terminal: the key decoder, the
// nearest palette colour, the picture and the text screen as cells, and the
// painter's bytes, played on a small model of a terminal.
#include <gtest/gtest.h>
#include <sixel.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/cells.h"
#include "platform/terminal/colour.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/painter.h"
#include "platform/terminal/sixel.h"
#include "platform/vga.h"

using terminal::Cell;
using terminal::Clock;
using terminal::Grid;
using terminal::Input;
using terminal::KeyDecoder;

namespace {

// ---------------------------------------------------------------- keys

// The decoder's output written out: keys as numbers, C for Ctrl+C, Z for
// Ctrl+Z, A(...) and S(...) for the terminal's answers.
std::string Describe(const std::vector<Input>& inputs) {
  std::string s;
  for (const Input& in : inputs) {
    if (!s.empty()) s += ' ';
    switch (in.kind) {
      case Input::Kind::Key: s += std::to_string(in.byte); break;
      case Input::Kind::Interrupt: s += 'C'; break;
      case Input::Kind::Suspend: s += 'Z'; break;
      case Input::Kind::Attributes:
      case Input::Kind::CellSize: {
        s += in.kind == Input::Kind::Attributes ? "A(" : "S(";
        for (std::size_t i = 0; i < in.params.size(); ++i) {
          if (i > 0) s += ',';
          s += std::to_string(in.params[i]);
        }
        s += ')';
        break;
      }
    }
  }
  return s;
}

// Everything fed at once, then the wait for a lone Escape run out.
std::string DecodeAll(const std::string& bytes) {
  KeyDecoder d;
  std::vector<Input> out;
  const Clock::time_point t0{};
  d.feed(bytes, t0, out);
  d.expire(t0 + terminal::kEscapeWait, out);
  return Describe(out);
}

struct KeyCase {
  const char* name;
  std::string bytes;
  const char* keys;
};

TEST(TerminalKeys, SequencesBecomeThePcsKeys) {
  const KeyCase cases[] = {
      {"letters and digits", "aZ9 ", "97 90 57 32"},
      {"Enter as CR or LF", "\rx\n", "13 120 13"},
      {"CR LF read together is one Enter", "\r\n\r\n\n", "13 13 13"},
      {"Backspace as DEL or BS", std::string("\x7f\x08"), "8 8"},
      {"Tab and other control keys", "\t\x01", "9 1"},
      {"NUL is no key (it would start an extended one)", std::string("a\0b", 3), "97 98"},
      {"Ctrl+C and Ctrl+Z", "\x03\x1a", "C Z"},
      {"xterm cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", "0 72 0 80 0 77 0 75"},
      {"application cursor keys", "\x1bOA\x1bOD", "0 72 0 75"},
      {"cursor keys with modifiers", "\x1b[1;5A\x1b[1;2D", "0 72 0 75"},
      {"home and end, both forms", "\x1b[H\x1b[F\x1bOH\x1b[1~\x1b[4~", "0 71 0 79 0 71 0 71 0 79"},
      {"editing keypad", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "0 82 0 83 0 73 0 81"},
      {"F1..F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", "0 59 0 60 0 61 0 62"},
      {"F1..F5 as VT", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", "0 59 0 60 0 61 0 62 0 63"},
      {"F6..F10 as VT", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "0 64 0 65 0 66 0 67 0 68"},
      {"F1..F5 of the Linux console", "\x1b[[A\x1b[[E", "0 59 0 63"},
      {"F11 and F12 are no keys of the PC's", "\x1b[23~\x1b[24~x", "120"},
      {"Shift+Tab", "\x1b[Z", "0 15"},
      {"keypad Enter in application mode", "\x1bOM", "13"},
      {"an unknown sequence is swallowed whole", "\x1b[?1;2$yq", "113"},
      {"a mouse-like reply is no key", "\x1b[<0;3;4M", ""},
      {"a control byte cuts a sequence short and counts", "\x1b[1\x03", "C"},
      {"lone Escape after the wait", "\x1b", "27"},
      {"Escape then a key (Alt)", "\x1bx", "27 120"},
      {"Escape Escape", "\x1b\x1b", "27 27"},
      {"an unfinished sequence is the keys typed", "\x1b[", "27 91"},
      {"code page 437 letters from UTF-8", "\xc3\xa9\xc3\x9c", "130 154"},
      {"a character the code page lacks is dropped", "\xe2\x82\xac!", "33"},
      {"a broken UTF-8 character is dropped", "\xc3x\xff", "120"},
      {"device attributes with sixel", "\x1b[?62;4;22c", "A(62,4,22)"},
      {"cell size", "\x1b[6;20;10t", "S(20,10)"},
      {"answers between keys", "a\x1b[?1;2cb", "97 A(1,2) 98"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.keys) << c.name;
}

TEST(TerminalKeys, EscapeWaitsForTheRestOfASequence) {
  KeyDecoder d;
  std::vector<Input> out;
  const Clock::time_point t0{};
  const auto ms = [&](int n) { return t0 + std::chrono::milliseconds(n); };

  // A sequence split over two reads, the second in time: one key.
  d.feed("\x1b", t0, out);
  ASSERT_TRUE(d.deadline().has_value());
  EXPECT_EQ(*d.deadline(), t0 + terminal::kEscapeWait);
  d.expire(ms(10), out);
  EXPECT_EQ(Describe(out), "");
  d.feed("[A", ms(20), out);
  EXPECT_EQ(Describe(out), "0 72");
  EXPECT_FALSE(d.deadline().has_value());

  // Escape with nothing after it: Escape, once the wait is over, not before.
  out.clear();
  d.feed("\x1b", ms(200), out);
  d.expire(ms(200) + terminal::kEscapeWait - std::chrono::milliseconds(1), out);
  EXPECT_EQ(Describe(out), "");
  d.expire(ms(200) + terminal::kEscapeWait, out);
  EXPECT_EQ(Describe(out), "27");
  EXPECT_FALSE(d.deadline().has_value());

  // The wait counts from the Escape, not from the bytes after it.
  out.clear();
  d.feed("\x1b[1", ms(400), out);
  d.feed(";5", ms(450), out);
  EXPECT_EQ(*d.deadline(), ms(400) + terminal::kEscapeWait);
}

// ---------------------------------------------------------------- colours

TEST(TerminalColour, PaletteEntriesAreXtermsCubeAndGreys) {
  const std::pair<int, std::uint32_t> cases[] = {
      {16, 0x000000}, {21, 0x0000FF},  {46, 0x00FF00},  {196, 0xFF0000}, {231, 0xFFFFFF},
      {59, 0x5F5F5F}, {110, 0x87AFD7}, {232, 0x080808}, {255, 0xEEEEEE},
  };
  for (const auto& [entry, rgb] : cases) EXPECT_EQ(terminal::palette_rgb(entry), rgb) << entry;
}

TEST(TerminalColour, NearestEntryIsTheNearestOfAll) {
  const auto distance = [](std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift : {16, 8, 0}) {
      const int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      d += x * x;
    }
    return d;
  };
  std::mt19937 random(12);
  std::vector<std::uint32_t> colours = {0x000000, 0xFFFFFF, 0x808080, 0x0A0A0A, 0x767676,
                                        0xAA5500, 0x5555FF, 0x2F2F30, 0xEEEEEF, 0x010203};
  for (int i = 0; i < 3000; ++i) colours.push_back(random() & 0xFFFFFF);
  for (const std::uint32_t c : colours) {
    int best = 16;
    for (int e = 17; e < 256; ++e) {
      if (distance(c, terminal::palette_rgb(e)) < distance(c, terminal::palette_rgb(best)))
        best = e;
    }
    ASSERT_EQ(terminal::nearest_palette_entry(c), best) << std::hex << c;
  }
}

// ---------------------------------------------------------------- layout

TEST(TerminalCells, PictureKeepsFourToThreeAndIsCentred) {
  struct Case {
    int cols, rows;
    terminal::PictureLayout want;
  };
  const Case cases[] = {
      {80, 25, {7, 0, 66, 50}},      // height decides: 50 halves, 66 x 50 is 4:3
      {200, 60, {20, 0, 160, 120}},  // 160 x 120: each half cell 2 x 2 pixels
      {80, 60, {0, 15, 80, 60}},     // width decides, centred in height
      {320, 120, {0, 0, 320, 240}},  // one cell a pixel wide, two high
      {40, 10, {7, 0, 26, 20}},     {81, 24, {8, 0, 64, 48}},
      {3, 1, {0, 0, 2, 2}},         {1, 1, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const terminal::PictureLayout l = terminal::picture_layout(c.cols, c.rows);
    EXPECT_EQ(l.col, c.want.col) << c.cols << "x" << c.rows;
    EXPECT_EQ(l.row, c.want.row) << c.cols << "x" << c.rows;
    EXPECT_EQ(l.width, c.want.width) << c.cols << "x" << c.rows;
    EXPECT_EQ(l.halves, c.want.halves) << c.cols << "x" << c.rows;
  }
}

// A DAC that makes entry i the colour i * 0x010101 (greys), or whatever the
// test sets.
vga::Colours Greys() {
  vga::Colours dac{};
  for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint32_t>(i) * 0x010101u;
  return dac;
}

TEST(TerminalCells, HalfCellsAreTheMeanOfTheirPixels) {
  // A 4 x 4 picture onto 2 cells x 2 halves: each half cell 2 x 2 pixels.
  const std::vector<std::uint8_t> pixels = {
      10, 20, 100, 100,  //
      30, 41, 100, 100,  //
      0,  0,  200, 201,  //
      0,  0,  202, 203,  //
  };
  Grid grid;
  grid.resize(2, 1);
  terminal::picture_cells(pixels.data(), 4, 4, Greys(), {0, 0, 2, 2}, terminal::Depth::TrueColour,
                          grid);
  // (10 + 20 + 30 + 41) / 4 = 25.25, rounded to 25; 0; 100 all; 201.5 -> 202.
  EXPECT_EQ(grid.at(0, 0).ch, terminal::kUpperHalf);
  EXPECT_EQ(grid.at(0, 0).fg, 0x191919u);
  EXPECT_EQ(grid.at(0, 0).bg, 0x000000u);
  EXPECT_EQ(grid.at(1, 0).fg, 0x646464u);
  EXPECT_EQ(grid.at(1, 0).bg, 0xCACACAu);
}

TEST(TerminalCells, PictureOnTheTerminalThroughTheDac) {
  // The whole 320 x 240 screen: left half entry 1, right half entry 4, the
  // bottom 24 rows entry 2. At 80 x 25 the picture is 66 x 50 at column 7.
  std::vector<std::uint8_t> pixels(320 * 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      pixels[static_cast<std::size_t>(y * 320 + x)] = y >= 216 ? 2 : x < 160 ? 1 : 4;
    }
  }
  vga::Colours dac{};
  dac[1] = 0x0000AA;
  dac[2] = 0x00AA00;
  dac[4] = 0xAA0000;
  const terminal::PictureLayout layout = terminal::picture_layout(80, 25);
  for (const terminal::Depth depth : {terminal::Depth::TrueColour, terminal::Depth::Palette256}) {
    Grid grid;
    grid.resize(80, 25);
    terminal::picture_cells(pixels.data(), 320, 240, dac, layout, depth, grid);
    const auto colour = [depth](std::uint32_t rgb) { return terminal::cell_colour(rgb, depth); };
    // Outside the picture: black.
    EXPECT_EQ(grid.at(0, 0).bg, colour(0));
    EXPECT_EQ(grid.at(79, 24).bg, colour(0));
    // One colour in a cell is a blank of that colour.
    EXPECT_EQ(grid.at(10, 3).ch, U' ');
    EXPECT_EQ(grid.at(10, 3).bg, colour(0x0000AA));
    EXPECT_EQ(grid.at(70, 3).bg, colour(0xAA0000));
    EXPECT_EQ(grid.at(70, 24).bg, colour(0x00AA00));
    // The column that straddles the middle is the mean of both sides: 33 of
    // 66 columns are left of it, so column 7 + 33 starts exactly at x 160.
    EXPECT_EQ(grid.at(7 + 32, 3).bg, colour(0x0000AA));
    EXPECT_EQ(grid.at(7 + 33, 3).bg, colour(0xAA0000));
    // Row 22 holds halves 44 (y 211..215) and 45 (y 216..220): upper blue, lower green.
    EXPECT_EQ(grid.at(10, 22).ch, terminal::kUpperHalf);
    EXPECT_EQ(grid.at(10, 22).fg, colour(0x0000AA));
    EXPECT_EQ(grid.at(10, 22).bg, colour(0x00AA00));
  }
}

TEST(TerminalCells, TextScreenAsCharactersInDacColours) {
  std::vector<vga::Cell> cells(80 * 25, vga::Cell{' ', 7});
  const std::uint8_t top[] = {0xC9, 0xCD, 0xBB, 'K', 0x01, 0x7F, 0x00, 0xB3};
  for (std::size_t i = 0; i < sizeof top; ++i) cells[i] = vga::Cell{top[i], 0x1E};
  vga::Colours dac = Greys();
  dac[0x1] = 0x0000AA;
  dac[0xE] = 0xFFFF55;
  dac[7] = 0xAAAAAA;

  Grid grid;
  grid.resize(100, 27);  // one column and row spare on each side
  terminal::text_cells(cells.data(), dac, terminal::Depth::TrueColour, grid);
  const std::u32string want = U"╔═╗K☺⌂ │";
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Cell& c = grid.at(10 + static_cast<int>(i), 1);
    EXPECT_EQ(c.ch, want[i]) << i;
    EXPECT_EQ(c.bg, 0x0000AAu) << i;
    if (c.ch != U' ') {
      EXPECT_EQ(c.fg, 0xFFFF55u) << i;
    }
  }
  EXPECT_EQ(grid.at(18, 1).bg, 0u);  // attribute 7: background entry 0
  EXPECT_EQ(grid.at(9, 1).bg, 0u);   // outside the screen
  // Background from three bits only: the blink bit picks no colour.
  cells[0] = vga::Cell{'x', 0x9E};
  terminal::text_cells(cells.data(), dac, terminal::Depth::TrueColour, grid);
  EXPECT_EQ(grid.at(10, 1).bg, 0x0000AAu);
}

TEST(TerminalCells, SmallTerminalShowsTheTopLeftAndSaysWhatItNeeds) {
  std::vector<vga::Cell> cells(80 * 25, vga::Cell{'.', 7});
  cells[0] = vga::Cell{'A', 7};
  Grid grid;
  grid.resize(70, 20);
  terminal::text_cells(cells.data(), Greys(), terminal::Depth::TrueColour, grid);
  EXPECT_EQ(grid.at(0, 0).ch, U'A');
  EXPECT_EQ(grid.at(69, 18).ch, U'.');
  const std::string notice = terminal::too_small_notice(70, 20);
  EXPECT_EQ(notice, "KAL needs 80 x 25 (this terminal is 70 x 20)");
  std::string last_row;
  for (int c = 0; c < 70; ++c) last_row.push_back(static_cast<char>(grid.at(c, 19).ch));
  EXPECT_EQ(last_row.substr(0, notice.size()), notice);
}

// ---------------------------------------------------------------- painter

// Just enough of a terminal to play the painter's bytes on: cursor moves,
// colours, clearing, characters in UTF-8, no line wrap.
class ModelTerminal {
 public:
  ModelTerminal(int cols, int rows) : cols_(cols), rows_(rows) {
    screen_.resize(cols, rows);
    for (Cell& c : screen_.cells) c = Cell{U'?', 1, 1};  // what was there before
  }

  void play(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are sent";
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
        ASSERT_LT(j, bytes.size());
        csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "a control byte in the output";
      std::uint32_t cp = b;
      int more = 0;
      if (b >= 0xE0) {
        cp = b & 0x0Fu;
        more = 2;
      } else if (b >= 0xC0) {
        cp = b & 0x1Fu;
        more = 1;
      }
      for (++i; more > 0; --more, ++i)
        cp = cp << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3Fu);
      ASSERT_TRUE(col_ < cols_ && row_ < rows_);
      screen_.at(col_, row_) = Cell{cp, fg_, bg_};
      if (col_ + 1 < cols_) ++col_;
    }
  }

  const Grid& screen() const { return screen_; }
  bool cursor_visible() const { return cursor_visible_; }
  int col() const { return col_; }
  int row() const { return row_; }

 private:
  void csi(const std::string& params, char final_byte) {
    if (!params.empty() && params[0] == '?') {
      if (params == "?25") cursor_visible_ = final_byte == 'h';
      return;  // ?2026h/l: synchronized output changes nothing here
    }
    std::vector<int> p;
    int v = 0;
    bool any = false;
    for (char c : params) {
      if (c == ';') {
        p.push_back(any ? v : 0);
        v = 0;
        any = false;
      } else {
        v = v * 10 + (c - '0');
        any = true;
      }
    }
    if (any || !params.empty()) p.push_back(any ? v : 0);
    switch (final_byte) {
      case 'H':
        row_ = (p.size() > 0 && p[0] > 0 ? p[0] : 1) - 1;
        col_ = (p.size() > 1 && p[1] > 0 ? p[1] : 1) - 1;
        break;
      case 'C': col_ = std::min(cols_ - 1, col_ + (p.empty() || p[0] == 0 ? 1 : p[0])); break;
      case 'J':
        for (Cell& c : screen_.cells) c = Cell{U' ', 0xDEAD, 0xDEAD};
        break;
      case 'm': sgr(p); break;
      default: ADD_FAILURE() << "unexpected CSI " << params << final_byte;
    }
  }

  void sgr(const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i] == 0) {
        fg_ = bg_ = 0xDEAD;
      } else if ((p[i] == 38 || p[i] == 48) && i + 2 < p.size()) {
        const bool foreground = p[i] == 38;
        std::uint32_t colour = 0;
        if (p[i + 1] == 5) {
          colour = terminal::kPaletteEntry | static_cast<std::uint32_t>(p[i + 2]);
          i += 2;
        } else {
          colour = static_cast<std::uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
          i += 4;
        }
        (foreground ? fg_ : bg_) = colour;
      } else {
        ADD_FAILURE() << "unexpected SGR " << p[i];
      }
    }
  }

  int cols_;
  int rows_;
  Grid screen_;
  int col_ = 0;
  int row_ = 0;
  std::uint32_t fg_ = 0xDEAD;
  std::uint32_t bg_ = 0xDEAD;
  bool cursor_visible_ = true;
};

// What a cell shows: its upper and lower halves' colours for the blocks and
// the blank, which the painter may send in one another's place; else the
// character in its colours.
std::string Look(const Cell& c) {
  const auto pair = [](std::uint32_t upper, std::uint32_t lower) {
    return "halves " + std::to_string(upper) + "/" + std::to_string(lower);
  };
  switch (c.ch) {
    case U' ': return pair(c.bg, c.bg);
    case terminal::kUpperHalf: return pair(c.fg, c.bg);
    case terminal::kLowerHalf: return pair(c.bg, c.fg);
    case terminal::kFullBlock: return pair(c.fg, c.fg);
    default: return std::to_string(c.ch) + " " + std::to_string(c.fg) + "/" + std::to_string(c.bg);
  }
}

// The picture's cells look as wanted; text's are the very characters, so
// that text copied off the terminal is the text.
void ExpectShows(const ModelTerminal& t, const Grid& wanted) {
  for (int r = 0; r < wanted.rows; ++r) {
    for (int c = 0; c < wanted.cols; ++c) {
      const Cell& got = t.screen().at(c, r);
      const Cell& want = wanted.at(c, r);
      if (wanted.blocks) {
        ASSERT_EQ(Look(got), Look(want)) << "cell " << c << "," << r;
      } else {
        // A blank shows no foreground, a full block no background.
        ASSERT_EQ(got.ch, want.ch) << "cell " << c << "," << r;
        if (want.ch != terminal::kFullBlock) {
          ASSERT_EQ(got.bg, want.bg) << "cell " << c << "," << r;
        }
        if (want.ch != U' ') {
          ASSERT_EQ(got.fg, want.fg) << "cell " << c << "," << r;
        }
      }
    }
  }
}

TEST(TerminalPainter, FramesPlayedOnATerminalShowWhatWasWanted) {
  std::mt19937 random(7);
  const std::uint32_t colours[] = {0x000000, 0xAA0000, 0x00AA00, terminal::kPaletteEntry | 196,
                                   terminal::kPaletteEntry | 16};
  const std::uint32_t chars[] = {
      U' ', terminal::kUpperHalf, terminal::kLowerHalf, terminal::kFullBlock, U'x', U'╔', U'é'};
  ModelTerminal t(9, 4);
  terminal::Painter painter;
  Grid wanted;
  wanted.resize(9, 4);
  for (int frame = 0; frame < 400; ++frame) {
    // Text and picture by turns on the same screen, as the program goes
    // from the menu to a spin and back.
    wanted.blocks = frame % 100 >= 50;
    // Each frame changes a few cells, sometimes none, sometimes all.
    const int changes = frame % 50 == 0 ? 36 : static_cast<int>(random() % 4);
    for (int k = 0; k < changes; ++k) {
      Cell& c = wanted.cells[random() % wanted.cells.size()];
      c.ch = chars[random() % std::size(chars)];
      c.fg = colours[random() % 5];
      c.bg = colours[random() % 5];
    }
    const terminal::Cursor cursor{frame % 3 != 0, static_cast<int>(random() % 9),
                                  static_cast<int>(random() % 4)};
    std::string out;
    painter.frame(wanted, cursor, out);
    t.play(out);
    ExpectShows(t, wanted);
    if (HasFailure()) FAIL() << "frame " << frame;
    EXPECT_EQ(t.cursor_visible(), cursor.visible) << frame;
    if (cursor.visible) {
      EXPECT_EQ(t.col(), cursor.col) << frame;
      EXPECT_EQ(t.row(), cursor.row) << frame;
    }
  }
}

TEST(TerminalPainter, SendsOnlyWhatChanged) {
  Grid wanted;
  wanted.resize(80, 25);
  wanted.blocks = true;
  for (Cell& c : wanted.cells) c = Cell{U' ', 0, 0x0000AA};
  terminal::Painter painter;
  const terminal::Cursor hidden;
  std::string first;
  painter.frame(wanted, hidden, first);
  EXPECT_GT(first.size(), 80u * 25u);

  std::string none;
  painter.frame(wanted, hidden, none);
  EXPECT_EQ(none, "") << "nothing changed, nothing sent";

  // Two cells on one row: one move there, one colour, a short move on.
  wanted.at(10, 5) = Cell{terminal::kUpperHalf, 0xFF0000, 0x0000AA};
  wanted.at(13, 5) = Cell{terminal::kUpperHalf, 0xFF0000, 0x0000AA};
  std::string two;
  painter.frame(wanted, hidden, two);
  EXPECT_EQ(two,
            "\x1b[?2026h\x1b[6;11H\x1b[38;2;255;0;0;48;2;0;0;170m\xe2\x96\x80"
            "\x1b[2C\xe2\x96\x80\x1b[?2026l");

  // A cell whose colours are the ones set, swapped: the lower half block
  // instead, and no colour sent.
  wanted.at(20, 5) = Cell{terminal::kUpperHalf, 0xFF0000, 0x0000AA};
  wanted.at(21, 5) = Cell{terminal::kUpperHalf, 0x0000AA, 0xFF0000};
  std::string swapped;
  painter.frame(wanted, hidden, swapped);
  EXPECT_EQ(swapped,
            "\x1b[?2026h\x1b[6;21H\x1b[38;2;255;0;0;48;2;0;0;170m\xe2\x96\x80\xe2\x96\x84"
            "\x1b[?2026l");

  // The palette form of a colour.
  wanted.at(0, 0) = Cell{U'x', terminal::kPaletteEntry | 196, terminal::kPaletteEntry | 16};
  std::string palette;
  painter.frame(wanted, hidden, palette);
  EXPECT_NE(palette.find("\x1b[38;5;196;48;5;16mx"), std::string::npos) << palette;

  // The same cells as text: the one sent as the lower half block is sent
  // again as the character it is.
  wanted.blocks = false;
  std::string text;
  painter.frame(wanted, hidden, text);
  EXPECT_EQ(text, "\x1b[?2026h\x1b[6;22H\x1b[38;2;0;0;170;48;2;255;0;0m\xe2\x96\x80\x1b[?2026l");

  // Another size starts again from a cleared screen.
  Grid bigger;
  bigger.resize(81, 25);
  std::string resized;
  painter.frame(bigger, hidden, resized);
  EXPECT_NE(resized.find("\x1b[2J"), std::string::npos);
}

TEST(TerminalPainter, CursorShownWhereThePcHadIt) {
  Grid wanted;
  wanted.resize(80, 25);
  terminal::Painter painter;
  std::string out;
  painter.frame(wanted, {true, 4, 2}, out);
  EXPECT_EQ(out.substr(out.size() - std::string("\x1b[3;5H\x1b[?25h\x1b[?2026l").size()),
            "\x1b[3;5H\x1b[?25h\x1b[?2026l");
  out.clear();
  painter.frame(wanted, {true, 5, 2}, out);  // moved only: hidden, moved, shown
  EXPECT_EQ(out, "\x1b[?2026h\x1b[?25l\x1b[3;6H\x1b[?25h\x1b[?2026l");
  out.clear();
  painter.frame(wanted, {false, 0, 0}, out);  // graphics: hidden
  EXPECT_EQ(out, "\x1b[?2026h\x1b[?25l\x1b[?2026l");
}

}  // namespace

// ---------------------------------------------------------------- sixel

namespace {

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
};

// Another program's decoder reads the image back.
Decoded DecodeSixel(const std::string& image) {
  Decoded d;
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int colours = 0;
  std::string bytes = image;
  const SIXELSTATUS status = sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &pixels, &d.width,
                                              &d.height, &palette, &colours, nullptr);
  EXPECT_TRUE(SIXEL_SUCCEEDED(status));
  if (!SIXEL_SUCCEEDED(status)) return d;
  for (int i = 0; i < d.width * d.height; ++i) {
    const unsigned char* p = palette + 3 * pixels[i];
    d.rgb.push_back(static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
  }
  std::free(pixels);
  std::free(palette);
  return d;
}

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    // Sixel colours are whole percents: 2.55 steps of eight-bit colour.
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        2) {
      return false;
    }
  }
  return true;
}

TEST(TerminalSixel, ImageDecodesToThePictureEnlarged) {
  // 13 x 9 pixels of many colours (more than a band, not whole bands).
  const int w = 13;
  const int h = 9;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      pixels[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((x / 3 + y * 7) % 40);
    }
  }
  vga::Colours dac{};
  for (std::size_t i = 0; i < 40; ++i) {
    dac[i] =
        static_cast<std::uint32_t>((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 13 % 256));
  }
  struct Case {
    int scale, first_y, end_y;
  };
  for (const Case c :
       {Case{1, 0, 9}, Case{2, 0, 18}, Case{3, 0, 27}, Case{3, 6, 20}, Case{2, 5, 6}}) {
    std::string image;
    terminal::sixel_image(pixels.data(), w, h, dac, c.scale, c.first_y, c.end_y, image);
    const Decoded d = DecodeSixel(image);
    ASSERT_EQ(d.width, w * c.scale) << c.scale;
    ASSERT_GE(d.height, c.end_y - c.first_y) << c.scale;
    for (int y = 0; y < c.end_y - c.first_y; ++y) {
      for (int x = 0; x < d.width; ++x) {
        const std::uint32_t want =
            dac[pixels[static_cast<std::size_t>((c.first_y + y) / c.scale * w + x / c.scale)]];
        ASSERT_TRUE(Near(d.rgb[static_cast<std::size_t>(y * d.width + x)], want))
            << "scale " << c.scale << " from " << c.first_y << " at " << x << "," << y;
      }
    }
  }
}

TEST(TerminalSixel, DeviceAttributesSaySixelByTheirFour) {
  EXPECT_TRUE(terminal::attributes_say_sixel({62, 4, 22}));
  EXPECT_TRUE(terminal::attributes_say_sixel({65, 1, 4}));
  EXPECT_FALSE(terminal::attributes_say_sixel({4}));  // class 4, nothing more
  EXPECT_FALSE(terminal::attributes_say_sixel({1, 2}));
  EXPECT_FALSE(terminal::attributes_say_sixel({}));
}

}  // namespace
