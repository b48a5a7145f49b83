/*
 * Splits a stream of pixel symbols into LZW strings, then turns those strings into GIF data
 * blocks. A coder goes through begin, one or more calls that code symbols, then end; lzw_write
 * reads its recorded strings afterwards. Strings are kept as symbol or table-row numbers, not
 * final codes, so one pass can be written under different numberings. Once the table has been
 * cleared, the strings only fit the code_bits given to begin.
 */
#include "export/lzw.h"

#include <algorithm>

namespace exporter {

// Zeroes only the rows of the single symbols. Rows of longer strings may keep old contents,
// because start wipes each one as it hands it out.
void LzwCoder::clear() {
  std::fill_n(table_.begin(), row_ * row_, std::uint16_t{0});
  added_ = 0;
}

// Here code_bits only decides when the table counts as full. The table grows but never shrinks, so
// a coder can be reused from picture to picture.
void LzwCoder::begin(int code_bits, int symbols, int through) {
  through_ = through;
  row_ = static_cast<std::size_t>(symbols);
  const std::size_t size = (row_ + kMaxStrings) * row_;
  if (table_.size() < size) table_.resize(size);
  // The clear code and the end code follow the colours.
  first_free_ = (1 << code_bits) + 2;
  current_ = -1;
  clears_ = 0;
  strings_.clear();
  clear();
}

// Records the finished string and enters it, extended by symbol, as a new row. Zero can mark "no
// extension" because row 0 is a single symbol. When the codes run out, the table is cleared and
// nothing is added.
int LzwCoder::start(int current, int symbol) {
  strings_.push_back(static_cast<std::uint16_t>(current));
  if (first_free_ + added_ >= kMaxCode) {
    ++clears_;
    clear();
  } else {
    const std::size_t string = row_ + static_cast<std::size_t>(added_++);
    std::fill_n(table_.begin() + static_cast<std::ptrdiff_t>(string * row_), row_,
                std::uint16_t{0});
    table_[static_cast<std::size_t>(current) * row_ + static_cast<std::size_t>(symbol)] =
        static_cast<std::uint16_t>(string);
  }
  return symbol;
}

void LzwCoder::code(const std::uint16_t* symbols, std::size_t n) {
  int current = current_;
  const std::uint16_t* end = symbols + n;
  for (const std::uint16_t* s = symbols; s != end; ++s) current = step(current, *s, s + 1, end);
  current_ = current;
}

void LzwCoder::code_two(LzwCoder& a, const std::uint16_t* a_symbols, LzwCoder& b,
                        const std::uint16_t* b_symbols, std::size_t n) {
  const std::uint16_t* a_end = a_symbols + n;
  int a_current = a.current_;
  int b_current = b.current_;
  for (std::size_t i = 0; i < n; ++i) {
    // a may look ahead to the row's end; b gets an empty range, so its symbols must not carry
    // kEither.
    a_current = a.step(a_current, a_symbols[i], a_symbols + i + 1, a_end);
    b_current = b.step(b_current, b_symbols[i], a_end, a_end);
  }
  a.current_ = a_current;
  b.current_ = b_current;
}

void LzwCoder::end() {
  if (current_ >= 0) strings_.push_back(static_cast<std::uint16_t>(current_));
  current_ = -1;
}

// Counts the string codes alone, without clear or end codes and as if the table never restarted.
// With code_bits 2, five codes take 3+3+3+4+4 = 17 bits.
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

namespace {

// Codes packed from the lowest bit up, in sub-blocks of 255 bytes.
class BlockWriter {
 public:
  explicit BlockWriter(std::vector<std::uint8_t>& out) : out_(out) {
    out_.clear();
    out_.push_back(0);
  }
  void put(std::uint32_t code, int width) {
    bits_ |= static_cast<std::uint64_t>(code) << held_;
    held_ += width;
    while (held_ >= 8) {
      byte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      held_ -= 8;
    }
  }
  // The bits left over, then the empty block that ends the data.
  void finish() {
    if (held_ > 0) byte(static_cast<std::uint8_t>(bits_));
    out_.push_back(0);
  }

 private:
  void byte(std::uint8_t b) {
    // A new block opens only when another byte arrives, so a full one is never followed by a
    // premature empty block.
    if (out_[length_at_] == 255) {
      length_at_ = out_.size();
      out_.push_back(0);
    }
    out_.push_back(b);
    ++out_[length_at_];
  }
  std::vector<std::uint8_t>& out_;
  std::size_t length_at_ = 0;
  std::uint64_t bits_ = 0;
  int held_ = 0;
};

}  // namespace

void lzw_write(const LzwCoder& coder, int code_bits, const std::uint8_t* entry,
               std::vector<std::uint8_t>& out) {
  constexpr int kMaxCode = 4095;
  const std::uint32_t clear_code = 1u << code_bits;
  const std::uint32_t end_code = clear_code + 1;
  const int first_free = static_cast<int>(end_code) + 1;
  const int symbols = coder.symbols();
  const std::vector<std::uint16_t>& strings = coder.strings();
  BlockWriter w(out);
  int width = code_bits + 1;
  int running = first_free;  // the code the table's next string gets
  // After each code, as the encoder does: one bit wider once the table's
  // next string needs it.
  const auto put = [&](std::uint32_t code) {
    w.put(code, width);
    if (running >= (1 << width)) ++width;
  };
  put(clear_code);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const int s = strings[i];
    // With code_bits 2 and 3 symbols, string 4 becomes code 6 + 4 - 3 = 7.
    put(s < symbols ? entry[s] : static_cast<std::uint32_t>(first_free + s - symbols));
    if (i + 1 == strings.size()) break;
    // Another string follows: the table takes this one and the next
    // symbol, or is full and starts again.
    if (running >= kMaxCode) {
      // The clear code still goes out at the old width; resetting first would garble it.
      put(clear_code);
      running = first_free;
      width = code_bits + 1;
    } else {
      ++running;
    }
  }
  put(end_code);
  w.finish();
}

}  // namespace exporter
