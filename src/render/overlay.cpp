/*
 * Draws diagnostic marks over the frame in the hidden page, reading projected vertices from Object
 * and the count from PolygonList, so both must be up to date first. Vertex marks are tested
 * against the page in signed coordinates.
 */
#include "render/overlay.h"

#include <cstdio>

#include "model/object.h"
#include "platform/pc/modex.h"
#include "render/polylist.h"

std::int16_t debug_mode = KAL_DEBUG_MODE;
std::uint16_t NumOfFrames = 0;

namespace {

constexpr int kPageWidth = 320;
constexpr int kPageHeight = 240;
// The kit's font cells.
constexpr int kCellPixels = 8;
constexpr std::uint16_t kDotColour = 15;
constexpr std::uint16_t kTextColour = 4;
constexpr int kPaletteEntries = 256;
// The strip runs along the page's bottom 11 rows.
constexpr std::uint16_t kStripTop = 229;
constexpr std::uint16_t kStripBottom = 239;

bool OnPage(int x, int y, int width, int height) {
  return x >= 0 && y >= 0 && x + width <= kPageWidth && y + height <= kPageHeight;
}

}  // namespace

void DrawDebugDots() {
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    const VertexTYPE& v = Object.Vertex[i];
    const auto x = static_cast<std::uint16_t>(v.sx);
    const auto y = static_cast<std::uint16_t>(v.sy);
    if (OnPage(v.sx, v.sy, 1, 1)) x_put_pix(x, y, HiddenPageOffs, kDotColour);
    // With no buffer, snprintf only returns the length: vertex 12 gives 2 digits, 16 pixels, so
    // its number is drawn for sx from 0 to 304 and sy from 0 to 232.
    const int digits = std::snprintf(nullptr, 0, "%i", i);
    if (OnPage(v.sx, v.sy, digits * kCellPixels, kCellPixels)) {
      x_printf(x, y, HiddenPageOffs, kTextColour, "%i", i);
    }
  }
}

void DrawDebugOverlay() {
  DrawDebugDots();
  x_printf(0, 0, HiddenPageOffs, kTextColour, "Number of frames = %u", NumOfFrames);
  // Counted after printing, so a count starting at 0 shows 0 on its first frame.
  ++NumOfFrames;
  x_printf(0, 10, HiddenPageOffs, kTextColour, "Number of polygons = %i",
           PolygonList.NumOfPolygons);
  for (int x = 0; x < kPaletteEntries; ++x) {
    const auto column = static_cast<std::uint16_t>(x);
    x_line(column, kStripTop, column, kStripBottom, column, HiddenPageOffs);
  }
}
