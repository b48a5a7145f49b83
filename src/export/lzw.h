// The GIF's LZW compression, as giflib's encoder does it (a new code for
// every string that does not yet have one, the table cleared when its 4095
// codes are used up, the codes widened one step after the decoder's table
// outgrows them), in two halves: LzwCoder finds the strings of a picture,
// LzwWriter turns them into the data blocks under one numbering of the
// colours.
//
// The coder sees each pixel as a symbol 0..n-1 rather than as a table
// entry: which strings exist depends only on which pixels are equal, so its
// strings serve every numbering of the colours that tells the symbols
// apart, and the cheapest can be chosen afterwards. While it codes, it
// knows which strings it has, so that a pixel that may be written either of
// two ways is written the way that continues the string being matched.
#pragma once

#include <cstdint>
#include <vector>

namespace exporter {

class LzwCoder {
 public:
  // The most symbols a picture has: the 256 colours and the pixel that
  // shows through.
  static constexpr int kMaxSymbols = 257;

  // A symbol that may be written either as itself or as the picture's
  // `through` symbol (a pixel that stays as it was, whose colour the
  // picture also needs): it is written as its colour where only that
  // continues the string being matched (or where both do and only that
  // one also takes the next pixel), else as the other.
  static constexpr std::uint16_t kEither = 0x8000;

  // A new picture of `symbols` symbols whose codes start `code_bits` wide
  // (2..8): that width says when the table is full. `through` is the
  // symbol of kEither (any, where there are none).
  void begin(int code_bits, int symbols, int through);

  // The next `n` pixels, each a symbol, or a symbol | kEither.
  void code(const std::uint16_t* symbols, std::size_t n);
  // Two pictures of the same number of pixels at once, `b`'s symbols with
  // no kEither: their two chains of look-ups do not wait for each other.
  static void code_two(LzwCoder& a, const std::uint16_t* a_symbols, LzwCoder& b,
                       const std::uint16_t* b_symbols, std::size_t n);

  // Ends the picture: the last string is written too.
  void end();

  // The strings written, in order: a symbol s as s, the i-th string the
  // table was given (counted from its last clearing) as symbols + i.
  const std::vector<std::uint16_t>& strings() const { return strings_; }
  // The codes the picture takes (the clear codes and the end code too).
  std::uint64_t codes() const { return strings_.size() + clears_ + 2; }
  int symbols() const { return static_cast<int>(row_); }
  bool cleared() const { return clears_ > 0; }

 private:
  static constexpr int kMaxCode = 4095;
  static constexpr int kMaxStrings = 4096;
  // Each string's row holds, for each symbol, the string that follows, or
  // 0 for none (no string of two symbols is string 0). A row is emptied
  // when its string is made, those of the single symbols when the table
  // starts again.
  void clear();
  // The string `current` ends where `symbol` does not continue it: it is
  // written and the table learns it with the symbol; the symbol is the new
  // current string (returned).
  int start(int current, int symbol);
  // No symbol ahead (the end of what code() was given).
  static constexpr std::uint16_t kNone = 0xFFFF;
  // Whether `string` goes on with the symbol `ahead` (either way of it).
  bool absorbs(int string, std::uint16_t ahead) const {
    if (ahead == kNone) return false;
    const std::uint16_t* row = table_.data() + static_cast<std::size_t>(string) * row_;
    if ((ahead & kEither) == 0) return row[ahead] != 0;
    return row[ahead & ~kEither] != 0 || row[through_] != 0;
  }
  // One pixel, with the string being matched held by the caller: a plain
  // symbol here, the rest (a kEither symbol, the picture's first pixel) in
  // other_step, which is given the next pixel's symbol: where both ways of
  // a kEither pixel go on, the one that also takes the next pixel.
  int step(int current, std::uint16_t symbol, const std::uint16_t* ahead,
           const std::uint16_t* end) {
    if (current >= 0 && (symbol & kEither) == 0) {
      const int child = table_[static_cast<std::size_t>(current) * row_ + symbol];
      return child != 0 ? child : start(current, symbol);
    }
    return other_step(current, symbol, ahead != end ? *ahead : kNone);
  }
  int other_step(int current, std::uint16_t symbol, std::uint16_t ahead) {
    if (current < 0) return (symbol & kEither) != 0 ? through_ : symbol;
    const std::uint16_t* row = table_.data() + static_cast<std::size_t>(current) * row_;
    const int colour = symbol & ~kEither;
    const int by_colour = row[colour];
    const int by_through = row[through_];
    if (by_through != 0 && by_colour != 0) {
      return !absorbs(by_through, ahead) && absorbs(by_colour, ahead) ? by_colour : by_through;
    }
    if (by_through != 0) return by_through;
    if (by_colour != 0) return by_colour;
    // Neither goes on: the new string starts with the pixel shown through
    // (looking ahead here too made the pictures larger).
    return start(current, through_);
  }

  std::vector<std::uint16_t> table_;
  std::size_t row_ = 0;  // symbols
  int first_free_ = 0;   // the first code of a string of two symbols or more
  int added_ = 0;        // strings given to the table since its clearing
  int current_ = -1;     // the string being matched; -1 before the first pixel
  int through_ = 0;
  std::uint64_t clears_ = 0;
  std::vector<std::uint16_t> strings_;
};

// Roughly the bits of a picture of `codes` codes that start `code_bits`
// wide: the codes widen by one bit each time the table's next entry
// outgrows them, up to 12.
std::uint64_t lzw_bits(std::uint64_t codes, int code_bits);

// The data blocks of a picture coded by `coder` (with the same code_bits it
// was begun with), each symbol s written as table entry entry[s]: the
// clear code, the codes, the end code, in sub-blocks of up to 255 bytes
// each led by its length, and the empty block that ends them. `out` is
// replaced.
void lzw_write(const LzwCoder& coder, int code_bits, const std::uint8_t* entry,
               std::vector<std::uint8_t>& out);

}  // namespace exporter
