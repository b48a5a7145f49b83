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
inline constexpr std::size_t kDacBytes = 768;  // 256 entries of red, green, blue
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

// The DAC as 0x00RRGGBB entries.
using Colours = std::array<std::uint32_t, 256>;

// The VGA of one session of the emulated PC (owned by pc::Session). The
// free functions below work on the current session's; a backend reads the
// screen through the one it was given.
class Vga {
 public:
  // At power-on: text mode, an empty screen, the cursor at the top left, the
  // DAC loaded with the VGA's default 256-colour palette, video memory
  // cleared.
  Vga();
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  Mode mode() const { return mode_; }
  int refresh_hz() const;  // of the mode in force

  // The DAC: 256 entries of red, green, blue, six bits each.
  std::uint8_t* dac() { return dac_.data(); }
  const std::uint8_t* dac() const { return dac_.data(); }
  void load_default_palette();
  // The DAC as it stands, each entry as 0x00RRGGBB the way compose converts
  // it.
  Colours dac_colours() const;

  // Video memory (graphics mode), in the linear view described above.
  std::uint8_t* memory() { return memory_.data(); }
  const std::uint8_t* memory() const { return memory_.data(); }
  void clear_memory();
  std::uint16_t visible_page_offset() const { return visible_offset_; }
  void set_visible_page_offset(std::uint16_t offs);
  void set_mode(Mode m);
  // The 320 x 240 indices of the visible page as the CRTC scans them out,
  // whatever the mode; valid until the next call or the next change.
  const std::uint8_t* visible_page();

  // The text screen. Writing a byte handles '\n' (to the start of the next
  // line), '\r', '\b' and '\a' as the console did, scrolls past row 25.
  void text_put(std::uint8_t byte);
  void text_clear();  // empty screen, cursor at the top left
  const Cell* text_cells() const { return cells_.data(); }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }

  // Bumped by every change that can alter the picture (DAC, memory, cells,
  // cursor, mode, page), so a backend presents only when something changed.
  std::uint64_t generation() const { return generation_; }
  void touch() { ++generation_; }

  // What the screen shows now, through the DAC as it stands: 0x00RRGGBB
  // pixels, 720 x 400 in text mode (cursor drawn when cursor_on), 320 x 240
  // of the visible page in graphics mode. Six-bit values become eight-bit
  // colour as (v * 255 + 31) / 63.
  void compose(std::vector<std::uint32_t>& rgb, int& width, int& height, bool cursor_on);

  // What the screen shows now as DAC indices (see IndexedScreen).
  IndexedScreen indexed(bool cursor_on);

 private:
  using Cells = std::array<Cell, kTextCols * kTextRows>;

  // The text screen as DAC indices, and the cells and cursor it was drawn
  // from: a cell is drawn again only when it or the cursor on it changed.
  struct TextPicture {
    std::array<std::uint8_t, static_cast<std::size_t>(kTextWidth) * kTextHeight> pixels{};
    Cells drawn{};
    bool valid = false;
    int cursor_cell = -1;  // the cell drawn with the cursor in it; -1 for none
  };

  // What indexed() gave last, so that its version moves only when its bytes
  // may have: the text picture redrawn, a page touched, the mode switched.
  struct IndexedVersion {
    std::uint64_t version = 0;
    Mode mode = Mode::Text;
    std::uint64_t page_generation = 0;
  };

  void scroll_up();
  void new_line();
  void draw_cell(int cell, bool with_cursor);
  bool update_text_picture(bool cursor_on);

  Mode mode_ = Mode::Text;
  std::array<std::uint8_t, kDacBytes> dac_{};
  std::array<std::uint8_t, kMemoryBytes> memory_{};
  std::uint16_t visible_offset_ = 0;
  Cells cells_{};
  int row_ = 0;
  int col_ = 0;
  std::uint64_t generation_ = 0;
  TextPicture text_;
  // A visible page that runs past the end of video memory, put in one piece.
  std::array<std::uint8_t, static_cast<std::size_t>(kScreenWidth) * kScreenHeight> wrapped_page_{};
  IndexedVersion indexed_;
};

// The same operations on the current session's VGA.
Mode mode();
int refresh_hz();
std::uint8_t* dac();
void load_default_palette();
std::uint8_t* memory();
void clear_memory();
std::uint16_t visible_page_offset();
void set_visible_page_offset(std::uint16_t offs);
void set_mode(Mode m);
void text_put(std::uint8_t byte);
void text_clear();
const Cell* text_cells();
int cursor_row();
int cursor_col();
std::uint64_t generation();
void touch();
void compose(std::vector<std::uint32_t>& rgb, int& width, int& height, bool cursor_on);
IndexedScreen indexed(bool cursor_on);
Colours dac_colours();

}  // namespace vga
