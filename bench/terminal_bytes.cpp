// What the terminal backend sends while an object spins: the painter's bytes
// a frame against those of a full repaint, at a few terminal sizes. Reads the
// frames from a directory of headless snapshots (KAL_SNAPSHOTS) and turns
// them into cells as the backend does, in both colour depths.
//
//   kal_terminal_bytes DIR [COLSxROWS ...]     (default 80x25 200x60)
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/terminal/cells.h"
#include "platform/terminal/painter.h"

namespace {

struct Frame {
  std::vector<std::uint8_t> indices;
  vga::Colours dac{};
};

// A snapshot of the 320 x 240 picture, its colours as a palette of their own.
bool read_frame(const std::string& path, Frame& frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_BGRA;
  if (image.width != 320 || image.height != 240) {
    png_image_free(&image);
    return false;
  }
  std::vector<std::uint32_t> rgb(320 * 240);
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return false;
  std::size_t used = 0;
  frame.indices.clear();
  for (std::uint32_t p : rgb) {
    p &= 0xFFFFFF;
    std::size_t i = 0;
    while (i < used && frame.dac[i] != p) ++i;
    if (i == used) {
      if (used == frame.dac.size()) return false;
      frame.dac[used++] = p;
    }
    frame.indices.push_back(static_cast<std::uint8_t>(i));
  }
  return true;
}

// The bytes of a colour in a colour change: 38;2;R;G;B or 38;5;N.
std::size_t colour_bytes(std::uint32_t colour) {
  if ((colour & terminal::kPaletteEntry) != 0) return 5 + std::to_string(colour & 0xFF).size();
  return 8 + std::to_string((colour >> 16) & 0xFF).size() +
         std::to_string((colour >> 8) & 0xFF).size() + std::to_string(colour & 0xFF).size() - 3;
}

// The bytes of a repaint that sets both colours of every cell (ESC [ fg ;
// bg m, then the glyph) and moves to the start of every row: what a backend
// that keeps track of nothing would send.
std::size_t naive_repaint(const terminal::Grid& grid) {
  std::size_t n = static_cast<std::size_t>(grid.rows) * 8;
  for (const terminal::Cell& c : grid.cells) {
    n += 4 + colour_bytes(c.fg) + colour_bytes(c.bg) + (c.ch < 0x80 ? 1 : 3);
  }
  return n;
}

// Where a frame's bytes go: colour changes, cursor moves, the characters.
struct Breakdown {
  double colour = 0;
  double moves = 0;
  double glyphs = 0;
};

void break_down(const std::string& out, Breakdown& b) {
  for (std::size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7e)) ++j;
      const double n = static_cast<double>(j + 1 - i);
      if (j < out.size() && out[j] == 'm') {
        b.colour += n;
      } else if (j < out.size() && (out[j] == 'H' || out[j] == 'C')) {
        b.moves += n;
      }  // the frame's marks and the cursor's show and hide are neither
      i = j + 1;
      continue;
    }
    b.glyphs += 1;
    ++i;
  }
}

// Cells that show something else than in the frame before.
int changed_cells(const terminal::Grid& before, const terminal::Grid& now) {
  int n = 0;
  for (std::size_t i = 0; i < now.cells.size(); ++i) {
    if (!terminal::same_halves(before.cells[i], now.cells[i])) ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kal_terminal_bytes SNAPSHOT_DIR [COLSxROWS ...]\n");
    return 2;
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(argv[1])) names.push_back(e.path());
  std::sort(names.begin(), names.end());
  std::vector<Frame> frames;
  for (const std::string& n : names) {
    Frame f;
    if (read_frame(n, f)) frames.push_back(std::move(f));
  }
  if (frames.size() < 2) {
    std::fprintf(stderr, "kal_terminal_bytes: fewer than two 320 x 240 frames in %s\n", argv[1]);
    return 1;
  }
  std::vector<std::pair<int, int>> sizes;
  for (int i = 2; i < argc; ++i) {
    int c = 0;
    int r = 0;
    if (std::sscanf(argv[i], "%dx%d", &c, &r) == 2 && c > 0 && r > 0) sizes.emplace_back(c, r);
  }
  if (sizes.empty()) sizes = {{80, 25}, {200, 60}};

  std::printf("%zu frames\n", frames.size());
  for (const auto& [cols, rows] : sizes) {
    for (const terminal::Depth depth : {terminal::Depth::TrueColour, terminal::Depth::Palette256}) {
      terminal::Painter painter;
      terminal::Grid grid;
      grid.resize(cols, rows);
      terminal::Grid before = grid;
      const terminal::PictureLayout layout = terminal::picture_layout(cols, rows);
      double sent = 0;
      double full = 0;
      double naive = 0;
      double changed = 0;
      Breakdown parts;
      std::string out;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        before.cells.swap(grid.cells);
        terminal::picture_cells(frames[i].indices.data(), 320, 240, frames[i].dac, layout, depth,
                                grid);
        out.clear();
        painter.frame(grid, terminal::Cursor{}, out);
        // The first frame is a full repaint in both counts.
        if (i == 0) continue;
        sent += static_cast<double>(out.size());
        full += static_cast<double>(terminal::full_repaint(grid, terminal::Cursor{}).size());
        naive += static_cast<double>(naive_repaint(grid));
        changed += changed_cells(before, grid);
        break_down(out, parts);
      }
      const double n = static_cast<double>(frames.size() - 1);
      std::printf(
          "%3dx%-3d %-7s %7.0f bytes a frame; full repaint %7.0f (%5.1f %%), "
          "one with both colours of every cell %7.0f (%4.1f %%)\n",
          cols, rows, depth == terminal::Depth::TrueColour ? "24-bit" : "256-col", sent / n,
          full / n, 100 * sent / full, naive / n, 100 * sent / naive);
      std::printf(
          "                %5.0f of %d cells changed a frame (%4.1f %%); a frame's bytes: "
          "%4.1f %% colours, %4.1f %% moves, %4.1f %% characters\n",
          changed / n, cols * rows, 100 * changed / n / (cols * rows), 100 * parts.colour / sent,
          100 * parts.moves / sent, 100 * parts.glyphs / sent);
    }
  }
  return 0;
}
