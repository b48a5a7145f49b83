// The emulated VGA: DAC, video memory, the 80 x 25 text screen, and the
// picture they make together. The kit (modex.cpp), the ports (ports.cpp) and
// the console write into it; the backends read it to show the screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vga {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 240;
// Four planes of 64 KiB. Pixel (x, y) of the page at byte offset `offs` is
// byte offs * 4 + y * 320 + x of this linear view, as in Mode X's planes.
inline constexpr std::size_t kMemoryBytes = 4 * 65536;
inline constexpr int kTextCols = 80;
inline constexpr int kTextRows = 25;
// A text cell is 9 x 16 pixels: 720 x 400, shown at 4:3 like the VGA did.
inline constexpr int kTextWidth = 720;
inline constexpr int kTextHeight = 400;
inline constexpr int kTextRefreshHz = 70;
inline constexpr int kGraphicsRefreshHz = 60;

enum class Mode { Text, Graphics };

struct Cell {
  std::uint8_t ch;
  std::uint8_t attr;
};

// Power-on state: text mode, empty screen, cursor at the top left, the DAC
// loaded with the VGA's default 256-colour palette, video memory cleared.
void power_on();

Mode mode();
int refresh_hz();  // of the mode in force

// The DAC: 256 entries of red, green, blue, six bits each.
std::uint8_t* dac();
void load_default_palette();

// Video memory (graphics mode), in the linear view described above.
std::uint8_t* memory();
void clear_memory();
std::uint16_t visible_page_offset();
void set_visible_page_offset(std::uint16_t offs);
void set_mode(Mode m);

// The text screen. Writing a byte handles '\n' (to the start of the next
// line), '\r', '\b' and '\a' as the console did, scrolls past row 25.
void text_put(std::uint8_t byte);
void text_clear();  // empty screen, cursor at the top left
const Cell* text_cells();
int cursor_row();
int cursor_col();

// Bumped by every change that can alter the picture (DAC, memory, cells,
// cursor, mode, page), so a backend presents only when something changed.
std::uint64_t generation();
void touch();

// What the screen shows now, through the DAC as it stands: 0x00RRGGBB
// pixels, 720 x 400 in text mode (cursor drawn when cursor_on), 320 x 240
// of the visible page in graphics mode. Six-bit values become eight-bit
// colour as (v * 255 + 31) / 63.
void compose(std::vector<std::uint32_t>& rgb, int& width, int& height, bool cursor_on);

// What the screen shows now as DAC indices, one byte a pixel, `width` bytes
// a row, the same sizes and the same cursor rule as compose. The bytes stay
// valid until the next call or the next change to the screen. The text
// screen is kept drawn and only the cells that changed since the last call
// are drawn again, so a palette change costs no glyph drawing.
struct IndexedScreen {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  // Two calls that give the same version give the same bytes (a palette
  // change keeps it); 0 promises nothing.
  std::uint64_t version = 0;
};
IndexedScreen indexed(bool cursor_on);

// The DAC as it stands, each entry as 0x00RRGGBB the way compose converts it.
using Colours = std::array<std::uint32_t, 256>;
Colours dac_colours();

}  // namespace vga
