#include "export/lzw_shadow.h"

#include <algorithm>

namespace exporter {
LzwShadow::LzwShadow() : slots_(1u << kSlotBits) {}

void LzwShadow::clear() {
  if (++generation_ == kGenerations) {
    // Once in a thousand clears the marks themselves start again.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    generation_ = 1;
  }
  next_code_ = first_free_;
}

void LzwShadow::begin(int code_bits) {
  // The clear code and the end code follow the colours.
  first_free_ = (1 << code_bits) + 2;
  current_ = -1;
  codes_ = 1;  // the clear code every picture starts with
  cleared_ = false;
  clear();
}

void LzwShadow::start(int symbol, const Step& step) {
  if (current_ < 0) {
    current_ = kFirstSingle + symbol;
    return;
  }
  // The string so far is written as one code; the symbol starts the next.
  ++codes_;
  const std::uint32_t key = key_of(current_, symbol);
  current_ = kFirstSingle + symbol;
  if (next_code_ >= kMaxCode) {
    ++codes_;  // the clear code
    cleared_ = true;
    clear();
  } else {
    slots_[step.slot] = Slot{key, static_cast<std::uint16_t>(next_code_++)};
  }
}

std::uint64_t lzw_bits(std::uint64_t codes, int code_bits) {
  std::uint64_t bits = 0;
  int width = code_bits + 1;
  std::uint64_t next = (1u << code_bits) + 2;
  for (std::uint64_t i = 0; i < codes; ++i) {
    bits += static_cast<std::uint64_t>(width);
    if (next >= (1u << width) && width < 12) ++width;
    ++next;
  }
  return bits;
}

}  // namespace exporter
