#include "platform/terminal/painter.h"

#include "platform/cp437.h"

namespace terminal {
namespace {

// Drawing and the cursor's moves in between are held back by a terminal
// that knows synchronized output, so no half-drawn frame is ever seen; the
// others ignore the mode.
constexpr const char* kBeginFrame = "\x1b[?2026h";
constexpr const char* kEndFrame = "\x1b[?2026l";
constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";

void append_number(std::string& out, std::uint32_t n) { out += std::to_string(n); }

void append_colour(std::string& out, bool foreground, std::uint32_t colour) {
  out += foreground ? "38;" : "48;";
  if ((colour & kPaletteEntry) != 0) {
    out += "5;";
    append_number(out, colour & 0xFF);
  } else {
    out += "2;";
    append_number(out, (colour >> 16) & 0xFF);
    out += ';';
    append_number(out, (colour >> 8) & 0xFF);
    out += ';';
    append_number(out, colour & 0xFF);
  }
}

// Writes the cells that differ, keeping track of where the terminal's cursor
// and its colours are so that nothing is sent twice.
class Writer {
 public:
  Writer(std::string& out, bool blocks) : out_(out), blocks_(blocks) {}

  // `next` is the cell written right after this one, if any. Returns the
  // form the cell was sent in.
  Cell cell(int col, int row, const Cell& wanted, const Cell* next, int cols) {
    move_to(col, row);
    const Cell c = cheapest_form(wanted, next);
    // A blank shows no foreground, so it need not be set for one.
    const bool fg = c.ch != ' ' && !fg_is(c.fg);
    const bool bg = c.ch != kFullBlock && !bg_is(c.bg);
    if (fg || bg) {
      out_ += "\x1b[";
      if (fg) append_colour(out_, true, c.fg);
      if (fg && bg) out_ += ';';
      if (bg) append_colour(out_, false, c.bg);
      out_ += 'm';
    }
    if (fg) {
      fg_ = c.fg;
      fg_known_ = true;
    }
    if (bg) {
      bg_ = c.bg;
      bg_known_ = true;
    }
    cp437::append_code_point(out_, c.ch);
    // Line wrap is off: at the last column the cursor stays where it is.
    if (col + 1 < cols) {
      ++col_;
    } else {
      position_known_ = false;
    }
    return c;
  }

  // A cell of two colours shows the same as the lower half block with the
  // colours swapped, a cell of one colour as a blank or a full block: the
  // form that keeps the colours already set costs the fewest bytes.
  Cell cheapest_form(const Cell& c, const Cell* next) const {
    if (!blocks_) return c;
    if (c.ch == ' ') {
      // A run of blanks is cheaper with its background set once.
      const bool run = next != nullptr && next->ch == ' ' && next->bg == c.bg;
      if (!run && !bg_is(c.bg) && fg_is(c.bg)) return Cell{kFullBlock, c.bg, c.bg};
      return c;
    }
    if (c.ch != kUpperHalf) return c;
    const int upper = (fg_is(c.fg) ? 0 : 1) + (bg_is(c.bg) ? 0 : 1);
    const int lower = (fg_is(c.bg) ? 0 : 1) + (bg_is(c.fg) ? 0 : 1);
    if (lower < upper) return Cell{kLowerHalf, c.bg, c.fg};
    return c;
  }

  bool fg_is(std::uint32_t colour) const { return fg_known_ && fg_ == colour; }
  bool bg_is(std::uint32_t colour) const { return bg_known_ && bg_ == colour; }

  void move_to(int col, int row) {
    if (position_known_ && row == row_ && col == col_) return;
    if (position_known_ && row == row_ && col > col_) {
      out_ += "\x1b[";
      if (col - col_ > 1) append_number(out_, static_cast<std::uint32_t>(col - col_));
      out_ += 'C';
    } else {
      out_ += "\x1b[";
      append_number(out_, static_cast<std::uint32_t>(row + 1));
      out_ += ';';
      append_number(out_, static_cast<std::uint32_t>(col + 1));
      out_ += 'H';
    }
    col_ = col;
    row_ = row;
    position_known_ = true;
  }

 private:
  std::string& out_;
  const bool blocks_;
  bool position_known_ = false;
  int col_ = 0;
  int row_ = 0;
  bool fg_known_ = false;
  bool bg_known_ = false;
  std::uint32_t fg_ = 0;
  std::uint32_t bg_ = 0;
};

}  // namespace

void Painter::frame(const Grid& wanted, const Cursor& cursor, std::string& out) {
  const bool resized = !known_ || shown_.cols != wanted.cols || shown_.rows != wanted.rows;
  const std::size_t start = out.size();
  out += kBeginFrame;
  // The cursor would be seen running over the cells as they are drawn.
  if (cursor_.visible || !known_) out += kHideCursor;
  const std::size_t header = out.size();
  if (resized) {
    out += "\x1b[0m\x1b[2J";
    shown_ = wanted;
  }
  // The shown cells are kept in the form they were sent in: a picture's
  // blank sent as a full block is text's blank no longer.
  const auto shows = [&wanted](const Cell& want, const Cell& shown) {
    return wanted.blocks ? same_halves(want, shown) : same_look(want, shown);
  };
  Writer writer(out, wanted.blocks);
  for (int row = 0; row < wanted.rows; ++row) {
    for (int col = 0; col < wanted.cols; ++col) {
      const Cell& c = wanted.at(col, row);
      Cell& s = shown_.at(col, row);
      if (!resized && shows(c, s)) continue;
      const Cell* next = nullptr;
      if (col + 1 < wanted.cols &&
          (resized || !shows(wanted.at(col + 1, row), shown_.at(col + 1, row)))) {
        next = &wanted.at(col + 1, row);
      }
      s = writer.cell(col, row, c, next, wanted.cols);
    }
  }
  const bool drawn = out.size() != header;
  const bool moved = cursor.visible && (cursor.col != cursor_.col || cursor.row != cursor_.row);
  if (!drawn && known_ && cursor.visible == cursor_.visible && !moved) {
    out.resize(start);
    return;
  }
  if (cursor.visible) {
    writer.move_to(cursor.col, cursor.row);
    out += kShowCursor;
  }
  out += kEndFrame;
  known_ = true;
  cursor_ = cursor;
}

void Painter::forget() { known_ = false; }

std::string full_repaint(const Grid& wanted, const Cursor& cursor) {
  Painter fresh;
  std::string out;
  fresh.frame(wanted, cursor, out);
  return out;
}

}  // namespace terminal
