// The Mode X kit on the emulated VGA. Each call first claims the display and
// writes its trace line with the arguments as received, then draws.
//
// Words are read the way the kit's own code used them: the triangle and line
// work with signed coordinates (65535 is column -1), the pixel, rectangle
// and text calls with unsigned ones. A colour is the word's low byte, as a
// byte is what a pixel holds. x_printf draws characters 128..255 as empty
// cells: the BIOS's 8 x 8 font for graphics modes stops at 127.
#include "platform/pc/modex.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/pc/trace.h"
#include "platform/raster.h"
#include "platform/session.h"
#include "platform/vga.h"

std::uint16_t VisiblePageOffs = 0;
std::uint16_t HiddenPageOffs = 0;

void pc::Pages::publish() const {
  VisiblePageOffs = visible;
  HiddenPageOffs = hidden;
}

namespace {

constexpr int kScreenWidth = 320;
constexpr int kBytesPerPlaneRow = 80;  // 320 pixels over four planes
constexpr int kGlyphSize = 8;
constexpr unsigned kFirstUndrawnChar = 128;
// vsnprintf's buffer: 99 characters and the terminator.
constexpr std::size_t kPrintfBuffer = 100;

std::int64_t page_base(std::uint16_t offs) { return static_cast<std::int64_t>(offs) * 4; }

std::uint8_t color_byte(std::uint16_t color) { return static_cast<std::uint8_t>(color & 0xFF); }

// Signed 16-bit view of a word (two's complement, as C++20 defines the
// conversion).
int as_signed(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// Kept out of x_triangle, which runs for every triangle of every frame:
// without a trace it is then one test and no formatting set-up.
[[gnu::noinline, gnu::cold]] void trace_triangle(std::uint16_t X0, std::uint16_t Y0,
                                                 std::uint16_t X1, std::uint16_t Y1,
                                                 std::uint16_t X2, std::uint16_t Y2,
                                                 std::uint16_t Color, std::uint16_t PageOffset) {
  trace_line("triangle %u %u %u %u %u %u %u %u", static_cast<unsigned>(X0),
             static_cast<unsigned>(Y0), static_cast<unsigned>(X1), static_cast<unsigned>(Y1),
             static_cast<unsigned>(X2), static_cast<unsigned>(Y2), static_cast<unsigned>(Color),
             static_cast<unsigned>(PageOffset));
}

void draw_glyph(std::int64_t base, std::int64_t x, std::int64_t y, std::uint8_t color,
                unsigned char ch) {
  if (ch >= kFirstUndrawnChar) return;
  const std::uint8_t* glyph = fonts::kSmall8x8[ch];
  for (int row = 0; row < kGlyphSize; ++row) {
    const unsigned bits = glyph[row];
    for (int col = 0; col < kGlyphSize; ++col) {
      if (bits & (0x80u >> col)) raster::put_pixel(vga::memory(), base, x + col, y + row, color);
    }
  }
}

}  // namespace

void x_text_init() {
  host::use_display();
  trace_line("text_init");
}

int x_set_mode(std::uint16_t mode, std::uint16_t logicalscrwidth) {
  host::use_display();
  trace_line("set_mode %u %u", static_cast<unsigned>(mode), static_cast<unsigned>(logicalscrwidth));
  vga::clear_memory();
  vga::set_mode(vga::Mode::Graphics);
  vga::load_default_palette();
  pc::Pages& pages = pc::current().pages;
  pages = {0, 0};
  pages.publish();
  vga::set_visible_page_offset(0);
  // Every mode is the 320 x 240 one here; the kit reports the width it set.
  return kScreenWidth;
}

void x_set_doublebuffer(std::uint16_t PageHeight) {
  host::use_display();
  trace_line("set_doublebuffer %u", static_cast<unsigned>(PageHeight));
  pc::Pages& pages = pc::current().pages;
  pages.visible = 0;
  // The second page starts right below the first; offsets are 16-bit words.
  pages.hidden = static_cast<std::uint16_t>(static_cast<unsigned>(PageHeight) * kBytesPerPlaneRow);
  pages.publish();
  vga::set_visible_page_offset(pages.visible);
}

void x_page_flip(std::uint16_t x, std::uint16_t y) {
  host::use_display();
  trace_line("page_flip %u %u", static_cast<unsigned>(x), static_cast<unsigned>(y));
  pc::Pages& pages = pc::current().pages;
  std::swap(pages.visible, pages.hidden);
  pages.publish();
  vga::set_visible_page_offset(pages.visible);
  host::wait_retrace();
  host::page_flipped();
}

void x_text_mode() {
  host::use_display();
  trace_line("text_mode");
  vga::clear_memory();
  vga::set_mode(vga::Mode::Text);
  vga::text_clear();
  vga::load_default_palette();
}

void x_rect_fill(std::uint16_t StartX, std::uint16_t StartY, std::uint16_t EndX, std::uint16_t EndY,
                 std::uint16_t PageBase, std::uint16_t Color) {
  host::use_display();
  // Without a trace the line's arguments are not even passed: for most of a
  // frame's triangles that would cost more than the drawing.
  if (trace::is_open()) {
    trace_line("rect_fill %u %u %u %u %u %u", static_cast<unsigned>(StartX),
               static_cast<unsigned>(StartY), static_cast<unsigned>(EndX),
               static_cast<unsigned>(EndY), static_cast<unsigned>(PageBase),
               static_cast<unsigned>(Color));
  }
  if (EndX <= StartX || EndY <= StartY) return;
  const std::int64_t base = page_base(PageBase);
  for (std::int64_t y = StartY; y < EndY; ++y) {
    raster::fill_span(vga::memory(), base, y, StartX, EndX - 1, color_byte(Color));
  }
  vga::touch();
}

// The session is looked up once and its display, trace and video memory
// read in place; the picture is marked changed before it is drawn (nothing
// reads the mark in between), so the fill is the call's last step.
void x_triangle(std::uint16_t X0, std::uint16_t Y0, std::uint16_t X1, std::uint16_t Y1,
                std::uint16_t X2, std::uint16_t Y2, std::uint16_t Color, std::uint16_t PageOffset) {
  pc::Session& s = pc::current();
  if (!s.display) host::use_display();
  if (s.trace.is_open()) trace_triangle(X0, Y0, X1, Y1, X2, Y2, Color, PageOffset);
  s.vga.touch();
  raster::fill_triangle(s.vga.memory(), page_base(PageOffset), as_signed(X0), as_signed(Y0),
                        as_signed(X1), as_signed(Y1), as_signed(X2), as_signed(Y2),
                        color_byte(Color));
}

void x_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
            std::uint16_t Color, std::uint16_t PgOffs) {
  host::use_display();
  trace_line("line %u %u %u %u %u %u", static_cast<unsigned>(x1), static_cast<unsigned>(y1),
             static_cast<unsigned>(x2), static_cast<unsigned>(y2), static_cast<unsigned>(Color),
             static_cast<unsigned>(PgOffs));
  raster::draw_line(vga::memory(), page_base(PgOffs), as_signed(x1), as_signed(y1), as_signed(x2),
                    as_signed(y2), color_byte(Color));
  vga::touch();
}

void x_put_pix(std::uint16_t X, std::uint16_t Y, std::uint16_t PgOfs, std::uint16_t Color) {
  host::use_display();
  trace_line("put_pix %u %u %u %u", static_cast<unsigned>(X), static_cast<unsigned>(Y),
             static_cast<unsigned>(PgOfs), static_cast<unsigned>(Color));
  raster::put_pixel(vga::memory(), page_base(PgOfs), X, Y, color_byte(Color));
  vga::touch();
}

void x_printf(std::uint16_t x, std::uint16_t y, std::uint16_t ScrnOffs, std::uint16_t color,
              const char* ln, ...) {
  host::use_display();
  char text[kPrintfBuffer] = {};
  std::va_list args;
  va_start(args, ln);
  const int wanted = std::vsnprintf(text, sizeof text, ln, args);
  va_end(args);
  const std::size_t length =
      wanted <= 0 ? 0 : std::min(static_cast<std::size_t>(wanted), sizeof text - 1);

  char head[64] = {};
  std::snprintf(head, sizeof head, "printf %u %u %u %u", static_cast<unsigned>(x),
                static_cast<unsigned>(y), static_cast<unsigned>(ScrnOffs),
                static_cast<unsigned>(color));
  trace_text(head, text, length);

  const std::int64_t base = page_base(ScrnOffs);
  for (std::size_t i = 0; i < length; ++i) {
    draw_glyph(base, static_cast<std::int64_t>(x) + static_cast<std::int64_t>(i) * kGlyphSize, y,
               color_byte(color), static_cast<unsigned char>(text[i]));
  }
  vga::touch();
}
