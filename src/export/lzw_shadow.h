// A shadow of the GIF encoder's string table (giflib's LZW: a new code for
// every string that does not yet have one, the table cleared when its 4095
// codes are used up). Fed the same pixels as the encoder, it knows which
// strings the encoder has, so that a pixel that may be written either of
// two ways is written the way that continues the string being matched; and
// it counts the codes the encoder will write.
//
// It sees symbols rather than table entries: which strings exist depends
// only on which pixels are equal, so one pass serves every numbering of
// the colours.
#pragma once

#include <cstdint>
#include <vector>

namespace exporter {

class LzwShadow {
 public:
  // Colours 0..255 and one more symbol, the pixel that shows through.
  static constexpr int kSymbols = 257;

  LzwShadow();

  // A new picture whose codes start `code_bits` wide (2..8).
  void begin(int code_bits);
  // Whether `symbol` would continue the string being matched.
  bool continues(int symbol) const { return current_ == kNone || find(current_, symbol) != kNone; }

  // For looking ahead without feeding: the string being matched (kNone
  // before the first symbol), the string that `symbol` makes of `string`
  // (kNone when the table has none), and the string of one symbol.
  static constexpr int kNone = -1;
  int current() const { return current_; }
  int longer(int string, int symbol) const {
    return string == kNone ? single(symbol) : find(string, symbol);
  }
  // Single symbols are strings from the start, numbered past every longer
  // one so that both fit one key.
  static int single(int symbol) { return kMaxCode + 1 + symbol; }
  // The symbol the encoder is given next.
  void feed(int symbol);

  // Codes the picture has taken so far (the string still being matched and
  // the end code included), and whether the table filled up and was cleared.
  std::uint64_t codes() const { return codes_ + (current_ == kNone ? 0 : 1) + 1; }
  bool cleared() const { return cleared_; }

 private:
  static constexpr int kMaxCode = 4095;
  // Open addressing, twice as many slots as a table can have strings.
  static constexpr int kSlotBits = 13;

  int find(int string, int symbol) const;
  void clear();

  std::vector<std::uint32_t> keys_;  // (string << 9 | symbol) + 1; 0 is empty
  std::vector<std::uint16_t> values_;
  int first_free_ = 0;
  int next_code_ = 0;
  int current_ = kNone;
  std::uint64_t codes_ = 0;
  bool cleared_ = false;
};

// Roughly the bits of a picture of `codes` codes that start `code_bits`
// wide: the codes widen by one bit each time the table's next entry
// outgrows them, as the encoder does, up to 12.
std::uint64_t lzw_bits(std::uint64_t codes, int code_bits);

}  // namespace exporter
