// The Mode X graphics kit, as the viewer calls it. Arguments are the kit's
// unsigned 16-bit words; coordinates are pixels from a page's top-left corner,
// y downwards; a colour is a palette index. The kit clips nothing for its
// callers (x_triangle clips to columns 0..319 only).
#pragma once

#include <cstdint>

// Byte offsets of the two pages in video memory, 80 bytes per row.
extern std::uint16_t VisiblePageOffs;
extern std::uint16_t HiddenPageOffs;

void x_text_init();
int x_set_mode(std::uint16_t mode, std::uint16_t logicalscrwidth);
void x_set_doublebuffer(std::uint16_t PageHeight);
void x_page_flip(std::uint16_t x, std::uint16_t y);
void x_text_mode();
void x_rect_fill(std::uint16_t StartX, std::uint16_t StartY, std::uint16_t EndX, std::uint16_t EndY,
                 std::uint16_t PageBase, std::uint16_t Color);
void x_triangle(std::uint16_t X0, std::uint16_t Y0, std::uint16_t X1, std::uint16_t Y1,
                std::uint16_t X2, std::uint16_t Y2, std::uint16_t Color, std::uint16_t PageOffset);
void x_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
            std::uint16_t Color, std::uint16_t PgOffs);
void x_put_pix(std::uint16_t X, std::uint16_t Y, std::uint16_t PgOfs, std::uint16_t Color);
void x_printf(std::uint16_t x, std::uint16_t y, std::uint16_t ScrnOffs, std::uint16_t color,
              const char* ln, ...) __attribute__((format(printf, 5, 6)));
