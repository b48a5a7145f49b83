#include "fuzz/checking_kit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/conio.h"
#include "platform/pc/modex.h"

std::uint16_t VisiblePageOffs = 0;
std::uint16_t HiddenPageOffs = 0;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kGlyph = 8;
// The two pages as the viewer sets them up: 240 rows of 80 bytes apart.
constexpr std::uint16_t kFirstPage = 0;
constexpr std::uint16_t kSecondPage = 19200;

std::string g_console;
long g_triangles = 0;
// One byte per pixel of each page, so that every drawing call really writes
// where it says and the sanitizer sees any write past a page.
std::vector<std::uint8_t> g_pages[2];

std::vector<std::uint8_t>& page(std::uint16_t offs) {
  if (offs != HiddenPageOffs) checking_kit::fail("drawing on a page that is not the hidden one");
  if (offs == kFirstPage) return g_pages[0];
  if (offs == kSecondPage) return g_pages[1];
  checking_kit::fail("drawing on an offset that is no page");
}

int as_signed(std::uint16_t word) { return word >= 0x8000 ? word - 0x10000 : word; }

// Columns x_first..x_last of rows y_first..y_last, row by row through the
// page's own storage, so a write past it is the sanitizer's to see.
void fill(std::vector<std::uint8_t>& p, int x_first, int x_last, int y_first, int y_last,
          std::uint16_t color) {
  if (x_first > x_last) return;
  for (int y = y_first; y <= y_last; ++y) {
    std::memset(p.data() + static_cast<std::ptrdiff_t>(y) * kWidth + x_first,
                static_cast<std::uint8_t>(color), static_cast<std::size_t>(x_last - x_first + 1));
  }
}

void on_page(int x, int y, const char* what) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) checking_kit::fail(what);
}

}  // namespace

namespace checking_kit {

void reset() {
  for (auto& p : g_pages) p.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
  VisiblePageOffs = kFirstPage;
  HiddenPageOffs = kSecondPage;
  g_console.clear();
  g_triangles = 0;
}

const std::string& console_text() { return g_console; }

long triangles() { return g_triangles; }

void fail(const char* what) {
  std::fprintf(stderr, "checking kit: %s\n", what);
  std::abort();
}

}  // namespace checking_kit

void x_text_init() {}
int x_set_mode(std::uint16_t, std::uint16_t) { return kWidth; }
void x_set_doublebuffer(std::uint16_t) {}
void x_text_mode() {}

void x_page_flip(std::uint16_t, std::uint16_t) {
  const std::uint16_t drawn = HiddenPageOffs;
  HiddenPageOffs = VisiblePageOffs;
  VisiblePageOffs = drawn;
}

void x_rect_fill(std::uint16_t StartX, std::uint16_t StartY, std::uint16_t EndX, std::uint16_t EndY,
                 std::uint16_t PageBase, std::uint16_t Color) {
  std::vector<std::uint8_t>& p = page(PageBase);
  // The ends are exclusive: a clear may reach column 320 and row 240. One
  // that starts after it ends is empty (the box of an object without
  // vertices never closes), which the kit draws as nothing.
  if (EndX > kWidth || EndY > kHeight) checking_kit::fail("rect_fill ends past the page");
  fill(p, StartX, EndX - 1, StartY, EndY - 1, Color);
}

// Fills the triangle's bounding box: enough to touch every pixel the real
// fill could, without a second rasterizer to keep in step.
void x_triangle(std::uint16_t X0, std::uint16_t Y0, std::uint16_t X1, std::uint16_t Y1,
                std::uint16_t X2, std::uint16_t Y2, std::uint16_t Color, std::uint16_t PageOffset) {
  std::vector<std::uint8_t>& p = page(PageOffset);
  const int xs[3] = {as_signed(X0), as_signed(X1), as_signed(X2)};
  const int ys[3] = {as_signed(Y0), as_signed(Y1), as_signed(Y2)};
  for (int k = 0; k < 3; ++k) on_page(xs[k], ys[k], "triangle corner off the screen");
  const auto [x_lo, x_hi] = std::minmax({xs[0], xs[1], xs[2]});
  const auto [y_lo, y_hi] = std::minmax({ys[0], ys[1], ys[2]});
  fill(p, x_lo, x_hi, y_lo, y_hi, Color);
  ++g_triangles;
}

void x_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
            std::uint16_t Color, std::uint16_t PgOffs) {
  std::vector<std::uint8_t>& p = page(PgOffs);
  on_page(as_signed(x1), as_signed(y1), "line starts off the page");
  on_page(as_signed(x2), as_signed(y2), "line ends off the page");
  p.at(static_cast<std::size_t>(y1 * kWidth + x1)) = static_cast<std::uint8_t>(Color);
  p.at(static_cast<std::size_t>(y2 * kWidth + x2)) = static_cast<std::uint8_t>(Color);
}

void x_put_pix(std::uint16_t X, std::uint16_t Y, std::uint16_t PgOfs, std::uint16_t Color) {
  std::vector<std::uint8_t>& p = page(PgOfs);
  on_page(X, Y, "pixel off the page");
  p.at(static_cast<std::size_t>(Y * kWidth + X)) = static_cast<std::uint8_t>(Color);
}

void x_printf(std::uint16_t x, std::uint16_t y, std::uint16_t ScrnOffs, std::uint16_t color,
              const char* ln, ...) {
  std::vector<std::uint8_t>& p = page(ScrnOffs);
  char text[100] = {};
  std::va_list args;
  va_start(args, ln);
  const int length = std::vsnprintf(text, sizeof text, ln, args);
  va_end(args);
  if (length < 0) checking_kit::fail("x_printf format failed");
  on_page(x, y, "text starts off the page");
  if (length > 0) on_page(x + length * kGlyph - 1, y + kGlyph - 1, "text runs off the page");
  p.at(static_cast<std::size_t>(y * kWidth + x)) = static_cast<std::uint8_t>(color);
}

int con_printf(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  char text[1024] = {};
  const int length = std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (length < 0) checking_kit::fail("con_printf format failed");
  g_console += text;
  return length;
}

// The name as it is: the harness looks for it at the start of the line.
int con_file_message(const char* filename, std::int64_t line, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  char text[1024] = {};
  const int length = std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (length < 0) checking_kit::fail("con_file_message format failed");
  const std::string head = std::string(filename) + ":" + std::to_string(line) + ": ";
  g_console += head + text;
  return static_cast<int>(head.size()) + length;
}
