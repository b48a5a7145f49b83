// Sixel: six rows of pixels at a time, each colour of a band written as one
// line of characters (0x3F plus a bit for each of the six rows), lines of the
// same band over one another ($), bands one below the other (-).
#include "platform/terminal/sixel.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

namespace terminal {
namespace {

constexpr int kBand = 6;

void append_run(std::string& out, char c, int n) {
  // Past three, a repeat count is shorter than the characters.
  if (n > 3) {
    out += '!';
    out += std::to_string(n);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(n), c);
  }
}

int percent(std::uint32_t v8) { return static_cast<int>((v8 * 100 + 127) / 255); }

}  // namespace

void sixel_image(const std::uint8_t* pixels, int width, int height, const vga::Colours& dac,
                 int scale, int first_y, int end_y, std::string& out) {
  const int out_width = width * scale;
  first_y = std::max(first_y, 0);
  end_y = std::min(end_y, height * scale);
  if (first_y >= end_y) return;
  const auto source = [&](int x, int y) {
    return pixels[static_cast<std::size_t>(y / scale) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x / scale)];
  };

  std::bitset<256> used;
  for (int y = first_y / scale; y <= (end_y - 1) / scale; ++y) {
    for (int x = 0; x < width; ++x) used.set(pixels[static_cast<std::size_t>(y * width + x)]);
  }
  // Square pixels (P1 9), unset pixels left alone (P2 1), and the size.
  out += "\x1bP9;1;0q\"1;1;";
  out += std::to_string(out_width);
  out += ';';
  out += std::to_string(end_y - first_y);
  for (std::size_t c = 0; c < used.size(); ++c) {
    if (!used.test(c)) continue;
    out += '#';
    out += std::to_string(c);
    out += ";2;";
    out += std::to_string(percent((dac[c] >> 16) & 0xFF));
    out += ';';
    out += std::to_string(percent((dac[c] >> 8) & 0xFF));
    out += ';';
    out += std::to_string(percent(dac[c] & 0xFF));
  }

  // One band's pixels, a column at a time, and where each colour of the
  // band is first and last seen, so a line spans only its colour's extent.
  std::vector<std::array<std::uint8_t, kBand>> column(static_cast<std::size_t>(out_width));
  std::array<int, 256> first{};
  std::array<int, 256> last{};
  for (int band = first_y; band < end_y; band += kBand) {
    const int rows = std::min(kBand, end_y - band);
    first.fill(out_width);
    last.fill(-1);
    for (int x = 0; x < out_width; ++x) {
      for (int k = 0; k < rows; ++k) {
        const std::uint8_t c = source(x, band + k);
        column[static_cast<std::size_t>(x)][static_cast<std::size_t>(k)] = c;
        first[c] = std::min(first[c], x);
        last[c] = x;
      }
    }
    bool line_before = false;
    for (int c = 0; c < 256; ++c) {
      if (last[static_cast<std::size_t>(c)] < 0) continue;
      if (line_before) out += '$';
      line_before = true;
      out += '#';
      out += std::to_string(c);
      const int from = first[static_cast<std::size_t>(c)];
      if (from > 0) append_run(out, '?', from);
      char run = 0;
      int n = 0;
      for (int x = from; x <= last[static_cast<std::size_t>(c)]; ++x) {
        int bits = 0;
        for (int k = 0; k < rows; ++k) {
          if (column[static_cast<std::size_t>(x)][static_cast<std::size_t>(k)] == c) bits |= 1 << k;
        }
        const char ch = static_cast<char>('?' + bits);
        if (ch == run) {
          ++n;
          continue;
        }
        if (n > 0) append_run(out, run, n);
        run = ch;
        n = 1;
      }
      append_run(out, run, n);
    }
    if (band + kBand < end_y) out += '-';
  }
  out += "\x1b\\";
}

bool attributes_say_sixel(const std::vector<int>& params) {
  // The first number is the terminal's class; the rest are what it can do.
  return std::find(params.begin() + (params.empty() ? 0 : 1), params.end(), 4) != params.end();
}

}  // namespace terminal
