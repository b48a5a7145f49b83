#include "export/lzw_shadow.h"

#include <algorithm>

namespace exporter {
namespace {

std::uint32_t slot_of(std::uint32_t key, int bits) { return (key * 2654435761u) >> (32 - bits); }

}  // namespace

LzwShadow::LzwShadow() : keys_(1u << kSlotBits, 0), values_(1u << kSlotBits, 0) {}

void LzwShadow::clear() {
  std::fill(keys_.begin(), keys_.end(), 0u);
  next_code_ = first_free_;
}

void LzwShadow::begin(int code_bits) {
  // The clear code and the end code follow the colours.
  first_free_ = (1 << code_bits) + 2;
  current_ = kNone;
  codes_ = 1;  // the clear code every picture starts with
  cleared_ = false;
  clear();
}

int LzwShadow::find(int string, int symbol) const {
  const auto key = static_cast<std::uint32_t>(string << 9 | symbol) + 1;
  constexpr std::uint32_t mask = (1u << kSlotBits) - 1;
  for (std::uint32_t s = slot_of(key, kSlotBits);; s = (s + 1) & mask) {
    if (keys_[s] == key) return values_[s];
    if (keys_[s] == 0) return kNone;
  }
}

void LzwShadow::feed(int symbol) {
  if (current_ == kNone) {
    current_ = symbol;
    return;
  }
  const auto key = static_cast<std::uint32_t>(current_ << 9 | symbol) + 1;
  constexpr std::uint32_t mask = (1u << kSlotBits) - 1;
  std::uint32_t s = slot_of(key, kSlotBits);
  while (keys_[s] != 0 && keys_[s] != key) s = (s + 1) & mask;
  if (keys_[s] == key) {
    current_ = values_[s];
    return;
  }
  // The string so far is written as one code; the symbol starts the next.
  ++codes_;
  current_ = single(symbol);
  if (next_code_ >= kMaxCode) {
    ++codes_;  // the clear code
    cleared_ = true;
    clear();
  } else {
    keys_[s] = key;
    values_[s] = static_cast<std::uint16_t>(next_code_++);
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
