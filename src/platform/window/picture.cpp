// The scaled picture: maps from the window's pixels to the screen's and
// back, a copy of the indices last drawn, and per row the DAC entries in it,
// so that what a tick changed is found without drawing anything else.
#include "platform/window/picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace window {
namespace {

using EntrySet = std::array<std::uint64_t, 4>;

// Each row is looked at in blocks of this many pixels: few enough per row
// that finding the changed ones is cheap, short enough that a changed block
// draws few pixels that did not change.
constexpr int kBlockPixels = 32;

int blocks_in(int width) { return (width + kBlockPixels - 1) / kBlockPixels; }

EntrySet entries_of(const std::uint8_t* row, int width) {
  EntrySet set{};
  for (int x = 0; x < width; ++x) set[row[x] >> 6] |= std::uint64_t{1} << (row[x] & 63);
  return set;
}

bool meet(const EntrySet& a, const EntrySet& b) {
  return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

// Nearest neighbour, sampled at the middle of each target pixel: `source` for
// each of `size` target positions, and for each of `screen` positions the
// range of target positions that show it (the map only ever moves forward).
void map_axis(int size, int screen, std::vector<int>& source, std::vector<int>& first,
              std::vector<int>& end) {
  source.assign(static_cast<std::size_t>(size), 0);
  for (int t = 0; t < size; ++t) {
    const long long middle = (2LL * t + 1) * screen / (2LL * size);
    source[static_cast<std::size_t>(t)] = static_cast<int>(middle);
  }
  first.assign(static_cast<std::size_t>(screen), 0);
  end.assign(static_cast<std::size_t>(screen), 0);
  int t = 0;
  for (int s = 0; s < screen; ++s) {
    while (t < size && source[static_cast<std::size_t>(t)] < s) ++t;
    first[static_cast<std::size_t>(s)] = t;
    int e = t;
    while (e < size && source[static_cast<std::size_t>(e)] == s) ++e;
    end[static_cast<std::size_t>(s)] = e;
  }
}

bool same_geometry(const ScaledPicture& p, const vga::IndexedScreen& screen, const Target& t) {
  return p.target.pixels == t.pixels && p.target.width == t.width && p.target.height == t.height &&
         p.target.pitch == t.pitch && p.screen_width == screen.width &&
         p.screen_height == screen.height;
}

std::uint32_t* target_row(const Target& t, int y) {
  return t.pixels + static_cast<std::ptrdiff_t>(y) * t.pitch;
}

// Screen columns x0 to before x_end of `row`, each as K pixels from `out` on.
template <int K>
void widen(std::uint32_t* out, const std::uint8_t* row, int x0, int x_end,
           const vga::Colours& colours) {
  for (int x = x0; x < x_end; ++x) {
    const std::uint32_t c = colours[row[x]];
    for (int i = 0; i < K; ++i) *out++ = c;
  }
}

// Draws screen row y from column x0 to before x_end into every target row
// that shows it; returns the rectangle drawn (empty when none shows it).
Rect draw_row(const ScaledPicture& p, const std::uint8_t* row, int y, int x0, int x_end) {
  const auto at = [](const std::vector<int>& v, int i) { return v[static_cast<std::size_t>(i)]; };
  const int tx0 = at(p.first_column, x0);
  const int tx1 = at(p.end_column, x_end - 1);
  const int ty0 = at(p.first_row, y);
  const int ty1 = at(p.end_row, y);
  if (tx0 >= tx1 || ty0 >= ty1) return Rect{};
  std::uint32_t* first = target_row(p.target, p.place.y + ty0) + p.place.x;
  // A whole-number scale (the window's usual one) repeats each screen pixel
  // k times from column k x0 on: the colour is looked up once a pixel.
  const int k = p.screen_width > 0 ? p.place.w / p.screen_width : 0;
  if (k > 0 && k * p.screen_width == p.place.w) {
    switch (k) {
      case 1: widen<1>(first + tx0, row, x0, x_end, p.colours); break;
      case 2: widen<2>(first + tx0, row, x0, x_end, p.colours); break;
      case 3: widen<3>(first + tx0, row, x0, x_end, p.colours); break;
      case 4: widen<4>(first + tx0, row, x0, x_end, p.colours); break;
      default:
        for (int tx = tx0; tx < tx1; ++tx) first[tx] = p.colours[row[at(p.column_source, tx)]];
    }
  } else {
    for (int tx = tx0; tx < tx1; ++tx) first[tx] = p.colours[row[at(p.column_source, tx)]];
  }
  const std::size_t bytes = static_cast<std::size_t>(tx1 - tx0) * sizeof(std::uint32_t);
  for (int ty = ty0 + 1; ty < ty1; ++ty) {
    std::memcpy(target_row(p.target, p.place.y + ty) + p.place.x + tx0, first + tx0, bytes);
  }
  return Rect{p.place.x + tx0, p.place.y + ty0, tx1 - tx0, ty1 - ty0};
}

// The smallest rectangle that covers both; an empty one covers nothing.
Rect cover(const Rect& a, const Rect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w);
  const int y1 = std::max(a.y + a.h, b.y + b.h);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Rows drawn one under the other become one rectangle, as wide as all.
void add_rect(std::vector<Rect>& rects, const Rect& r) {
  if (r.w <= 0 || r.h <= 0) return;
  if (!rects.empty() && rects.back().y + rects.back().h == r.y) {
    rects.back() = cover(rects.back(), r);
    return;
  }
  rects.push_back(r);
}

void draw_all(ScaledPicture& p, const vga::IndexedScreen& screen, const vga::Colours& colours,
              std::uint32_t black, const Target& t, std::vector<Rect>& changed) {
  p.target = t;
  p.screen_width = screen.width;
  p.screen_height = screen.height;
  p.place = fit_picture(t.width, t.height);
  map_axis(p.place.w, screen.width, p.column_source, p.first_column, p.end_column);
  std::vector<int> row_source;
  map_axis(p.place.h, screen.height, row_source, p.first_row, p.end_row);
  const std::size_t pixels =
      static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height);
  p.indices.assign(screen.pixels, screen.pixels + pixels);
  const int blocks = blocks_in(screen.width);
  p.row_entries.assign(static_cast<std::size_t>(screen.height), EntrySet{});
  p.block_entries.assign(static_cast<std::size_t>(screen.height) * static_cast<std::size_t>(blocks),
                         EntrySet{});
  p.colours = colours;
  p.version = screen.version;
  const Rect& r = p.place;
  for (int y = 0; y < t.height; ++y) {
    std::uint32_t* row = target_row(t, y);
    if (y < r.y || y >= r.y + r.h) {
      std::fill_n(row, t.width, black);
    } else {
      std::fill(row, row + r.x, black);
      std::fill(row + r.x + r.w, row + t.width, black);
    }
  }
  for (int y = 0; y < screen.height; ++y) {
    const std::uint8_t* row = p.indices.data() + static_cast<std::size_t>(y) * screen.width;
    EntrySet& in_row = p.row_entries[static_cast<std::size_t>(y)];
    for (int b = 0; b < blocks; ++b) {
      const int x0 = b * kBlockPixels;
      const EntrySet in_block = entries_of(row + x0, std::min(kBlockPixels, screen.width - x0));
      p.block_entries[static_cast<std::size_t>(y * blocks + b)] = in_block;
      for (std::size_t i = 0; i < in_row.size(); ++i) in_row[i] |= in_block[i];
    }
    if (screen.width > 0) draw_row(p, row, y, 0, screen.width);
  }
  p.valid = true;
  changed.push_back(Rect{0, 0, t.width, t.height});
}

// Brings screen row y up to date: the blocks whose indices changed, or that
// hold an entry in `moved`, are drawn again. Returns what was drawn.
Rect update_row(ScaledPicture& p, const vga::IndexedScreen& screen, int y, bool may_differ,
                const EntrySet* moved) {
  const int width = screen.width;
  const int blocks = blocks_in(width);
  const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  const std::uint8_t* now = screen.pixels + offset;
  std::uint8_t* was = p.indices.data() + offset;
  EntrySet& in_row = p.row_entries[static_cast<std::size_t>(y)];
  const bool rewritten = may_differ && std::memcmp(now, was, static_cast<std::size_t>(width)) != 0;
  if (!rewritten && !(moved != nullptr && meet(in_row, *moved))) return Rect{};
  if (rewritten) in_row = EntrySet{};
  Rect drawn;
  int run = -1;  // the first of the changed blocks just before this one
  for (int b = 0; b <= blocks; ++b) {
    const int x0 = b * kBlockPixels;
    bool block_changed = false;
    if (b < blocks) {
      const auto n = static_cast<std::size_t>(std::min(kBlockPixels, width - x0));
      EntrySet& in_block = p.block_entries[static_cast<std::size_t>(y * blocks + b)];
      const bool block_rewritten = rewritten && std::memcmp(now + x0, was + x0, n) != 0;
      if (block_rewritten) {
        std::memcpy(was + x0, now + x0, n);
        in_block = entries_of(was + x0, static_cast<int>(n));
      }
      if (rewritten) {
        for (std::size_t i = 0; i < in_row.size(); ++i) in_row[i] |= in_block[i];
      }
      block_changed = block_rewritten || (moved != nullptr && meet(in_block, *moved));
    }
    if (block_changed && run < 0) run = b;
    if (block_changed || run < 0) continue;
    drawn = cover(drawn, draw_row(p, was, y, run * kBlockPixels, std::min(width, x0)));
    run = -1;
  }
  return drawn;
}

}  // namespace

void update(ScaledPicture& p, const vga::IndexedScreen& screen, const vga::Colours& colours,
            std::uint32_t black, const Target& target, std::vector<Rect>& changed) {
  changed.clear();
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return;
  if (!p.valid || !same_geometry(p, screen, target)) {
    draw_all(p, screen, colours, black, target, changed);
    return;
  }
  EntrySet moved{};
  bool palette_moved = false;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    if (colours[i] == p.colours[i]) continue;
    moved[i >> 6] |= std::uint64_t{1} << (i & 63);
    palette_moved = true;
  }
  p.colours = colours;
  const bool may_differ = screen.version == 0 || screen.version != p.version;
  p.version = screen.version;
  if (!may_differ && !palette_moved) return;
  for (int y = 0; y < screen.height; ++y) {
    add_rect(changed, update_row(p, screen, y, may_differ, palette_moved ? &moved : nullptr));
  }
}

void forget(ScaledPicture& p) { p.valid = false; }

}  // namespace window
