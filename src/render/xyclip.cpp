#include <cassert>

#include "render/clip.h"

namespace {

enum class ScreenEdge { Left, Right, Top, Bottom };

template <ScreenEdge edge>
bool Inside(std::int16_t x, std::int16_t y) {
  if constexpr (edge == ScreenEdge::Left) return x >= kScreenLeft;
  if constexpr (edge == ScreenEdge::Right) return x <= kScreenRight;
  if constexpr (edge == ScreenEdge::Top) return y >= kScreenTop;
  return y <= kScreenBottom;
}

// The slope as a 32-bit float; the rest in double from the rounded slope,
// always starting from a.
float Slope(int ax, int ay, int bx, int by) {
  return static_cast<float>(by - ay) / static_cast<float>(bx - ax);
}

template <ScreenEdge edge>
void Crossing(int ax, int ay, int bx, int by, std::int16_t& x, std::int16_t& y) {
  if constexpr (edge == ScreenEdge::Left || edge == ScreenEdge::Right) {
    constexpr int kLineX = edge == ScreenEdge::Left ? kScreenLeft : kScreenRight;
    const float m = Slope(ax, ay, bx, by);
    x = kLineX;
    y = TruncateToInt16(ay + static_cast<double>(kLineX - ax) * m);
  } else {
    constexpr int kLineY = edge == ScreenEdge::Top ? kScreenTop : kScreenBottom;
    y = kLineY;
    if (bx == ax) {
      x = static_cast<std::int16_t>(ax);
      return;
    }
    // Divided by the slope, not multiplied by its inverse: the two round apart.
    const float m = Slope(ax, ay, bx, by);
    x = TruncateToInt16(ax + static_cast<double>(kLineY - ay) / m);
  }
}

// One Sutherland-Hodgman pass: reads the pair (rx, ry) of each point and
// writes the pair (wx, wy), so point k can be written while later points are
// still to be read.
template <ScreenEdge edge, std::int16_t ClipTYPE::*rx, std::int16_t ClipTYPE::*ry,
          std::int16_t ClipTYPE::*wx, std::int16_t ClipTYPE::*wy>
void ClipPass(ClippedPolygonTYPE& clip) {
  const int n = clip.NumOfVertices;
  int count = 0;
  if (n > 0) {
    const ClipTYPE* a = &clip.Vertex[n - 1];
    for (int i = 0; i < n; ++i) {
      const ClipTYPE* b = &clip.Vertex[i];
      const bool a_inside = Inside<edge>(a->*rx, a->*ry);
      const bool b_inside = Inside<edge>(b->*rx, b->*ry);
      if (a_inside != b_inside) {
        assert(count < clip.Capacity);
        ClipTYPE& out = clip.Vertex[count++];
        Crossing<edge>(a->*rx, a->*ry, b->*rx, b->*ry, out.*wx, out.*wy);
      }
      if (b_inside) {
        assert(count < clip.Capacity);
        ClipTYPE& out = clip.Vertex[count++];
        out.*wx = b->*rx;
        out.*wy = b->*ry;
      }
      a = b;
    }
  }
  clip.NumOfVertices = static_cast<std::int16_t>(count);
}

// Most polygons lie wholly on the screen; the four passes would hand every
// point of such a one on unchanged, in order.
bool AllOnScreen(const ClippedPolygonTYPE& clip) {
  for (int i = 0; i < clip.NumOfVertices; ++i) {
    const ClipTYPE& p = clip.Vertex[i];
    if (p.x < kScreenLeft || p.x > kScreenRight || p.y < kScreenTop || p.y > kScreenBottom) {
      return false;
    }
  }
  return true;
}

}  // namespace

void XYClip(ClippedPolygonTYPE& clip) {
  if (AllOnScreen(clip)) return;
  ClipPass<ScreenEdge::Left, &ClipTYPE::x, &ClipTYPE::y, &ClipTYPE::x1, &ClipTYPE::y1>(clip);
  ClipPass<ScreenEdge::Right, &ClipTYPE::x1, &ClipTYPE::y1, &ClipTYPE::x, &ClipTYPE::y>(clip);
  ClipPass<ScreenEdge::Top, &ClipTYPE::x, &ClipTYPE::y, &ClipTYPE::x1, &ClipTYPE::y1>(clip);
  ClipPass<ScreenEdge::Bottom, &ClipTYPE::x1, &ClipTYPE::y1, &ClipTYPE::x, &ClipTYPE::y>(clip);
}
