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

  // Where the string being matched goes with one more symbol: on in the
  // table, or (not found) a new string starts.
  struct Step {
    std::uint32_t slot = 0;
    int code = -1;  // -1: not in the table
  };
  Step look(int symbol) const {
    Step step;
    if (current_ < 0) return step;
    const std::uint32_t key = key_of(current_, symbol);
    std::uint32_t s = slot_of(key);
    // A slot of a table since cleared counts as empty.
    while ((slots_[s].key >> kKeyBits) == generation_ && slots_[s].key != key) {
      s = (s + 1) & kSlotMask;
    }
    step.slot = s;
    if (slots_[s].key == key) step.code = slots_[s].code;
    return step;
  }
  bool continues(const Step& step) const { return current_ < 0 || step.code >= 0; }
  // The encoder is given `symbol`, which `step` looked up.
  void take(int symbol, const Step& step) {
    if (current_ >= 0 && step.code >= 0) {
      current_ = step.code;
      return;
    }
    start(symbol, step);
  }
  void feed(int symbol) { take(symbol, look(symbol)); }

  // Codes the picture has taken so far (the string still being matched and
  // the end code included), and whether the table filled up and was cleared.
  std::uint64_t codes() const { return codes_ + (current_ < 0 ? 0 : 1) + 1; }
  bool cleared() const { return cleared_; }

 private:
  static constexpr int kMaxCode = 4095;
  // Open addressing, twice as many slots as a table can have strings.
  static constexpr int kSlotBits = 13;
  static constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;

  // A key is the table's generation above (string << 9 | symbol), so that
  // clearing the table is counting one generation on.
  static constexpr int kKeyBits = 22;
  static constexpr std::uint32_t kGenerations = 1u << (32 - kKeyBits);
  struct Slot {
    std::uint32_t key = 0;
    std::uint16_t code = 0;
  };
  void clear();
  // The symbol starts a string: the first of the picture, or one after the
  // string so far was written as a code.
  void start(int symbol, const Step& step);

  // Single symbols are strings from the start, numbered past every longer
  // one so that both fit one key.
  static constexpr int kFirstSingle = 4096;
  std::uint32_t key_of(int string, int symbol) const {
    return generation_ << kKeyBits | static_cast<std::uint32_t>(string << 9 | symbol);
  }
  static std::uint32_t slot_of(std::uint32_t key) {
    return ((key & ((1u << kKeyBits) - 1)) * 2654435761u) >> (32 - kSlotBits);
  }

  std::vector<Slot> slots_;
  std::uint32_t generation_ = 1;  // 0 marks the slots never used
  int first_free_ = 0;
  int next_code_ = 0;
  int current_ = -1;  // the string being matched; -1 before the first symbol
  std::uint64_t codes_ = 0;
  bool cleared_ = false;
};

// Roughly the bits of a picture of `codes` codes that start `code_bits`
// wide: the codes widen by one bit each time the table's next entry
// outgrows them, as the encoder does, up to 12.
std::uint64_t lzw_bits(std::uint64_t codes, int code_bits);

}  // namespace exporter
