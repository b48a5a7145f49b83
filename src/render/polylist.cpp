#include "render/polylist.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

#include "geometry/normals.h"
#include "geometry/shading.h"

PolygonListTYPE PolygonList;

namespace {

// Where ZSort's first radix pass puts the records; as large as the list.
PolygonTYPE* sort_scratch = nullptr;

// Below this the sort's two counting passes cost more than shifting records.
constexpr int kInsertionSortMax = 16;
constexpr int kByteValues = 256;
// A frame's depths mostly span a few hundred units: one counting pass over
// a span this wide does the work of both byte passes.
constexpr int kNarrowSpan = 1024;
// Flipping the sign bit orders 16-bit keys as unsigned.
constexpr std::uint16_t kKeyBias = 0x8000;

// Extremes start one short of the 16-bit ends, as they always have.
constexpr std::int16_t kExtentStartMax = -32767;
constexpr std::int16_t kExtentStartMin = 32767;

unsigned SortKey(const PolygonTYPE& p) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(p.zcenter) ^ kKeyBias);
}

// Strict comparison: a record moves only past larger keys, so equal keys keep
// their order, exactly as the bubble sort leaves them.
void InsertionSort(PolygonTYPE* list, int n) {
  for (int i = 1; i < n; ++i) {
    const PolygonTYPE moving = list[i];
    int j = i;
    while (j > 0 && list[j - 1].zcenter > moving.zcenter) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = moving;
  }
}

// One stable counting pass on the key's byte at shift.
void RadixPass(const PolygonTYPE* from, PolygonTYPE* to, int n, unsigned shift) {
  int start[kByteValues] = {};
  for (int i = 0; i < n; ++i) ++start[(SortKey(from[i]) >> shift) & 0xFF];
  int sum = 0;
  for (int& s : start) {
    const int c = s;
    s = sum;
    sum += c;
  }
  for (int i = 0; i < n; ++i) to[start[(SortKey(from[i]) >> shift) & 0xFF]++] = from[i];
}

std::int16_t Midpoint(std::int16_t hi, std::int16_t lo) {
  // Arithmetic shift of the exact sum: halves rounded toward minus infinity.
  return static_cast<std::int16_t>((static_cast<int>(hi) + lo) >> 1);
}

// Twice the signed area of the corners' screen triangle; negative when they
// run counter-clockwise.
std::int64_t Winding(const VertexTYPE& v0, const VertexTYPE& v1, const VertexTYPE& v2) {
  return static_cast<std::int64_t>(v1.sx - v0.sx) * (v2.sy - v0.sy) -
         static_cast<std::int64_t>(v1.sy - v0.sy) * (v2.sx - v0.sx);
}

}  // namespace

std::int16_t Backface(PolygonTYPE p) {
  return Winding(*p.Vertex[0], *p.Vertex[1], *p.Vertex[2]) < 0 ? 1 : 0;
}

void MakePolygonList() {
  assert(Object.NumOfPolygons <= PolygonList.Capacity);
  int count = 0;
  const int n = Object.NumOfPolygons;
  for (int i = 0; i < n; ++i) {
    PrefetchCorners(Object.Polygon, i, n);
    PolygonTYPE& p = Object.Polygon[i];
    // The first three corners, read once for the back-face test and the
    // extents (most polygons have no more), before any store: a store to a
    // record could be one to a vertex, as far as the compiler knows.
    const VertexTYPE& v0 = *p.Vertex[0];
    const VertexTYPE& v1 = *p.Vertex[1];
    const VertexTYPE& v2 = *p.Vertex[2];
    if (Winding(v0, v1, v2) < 0) continue;
    std::int16_t zmax = std::max({kExtentStartMax, v0.sz, v1.sz, v2.sz});
    std::int16_t xmax = std::max({kExtentStartMax, v0.sx, v1.sx, v2.sx});
    std::int16_t ymax = std::max({kExtentStartMax, v0.sy, v1.sy, v2.sy});
    std::int16_t zmin = std::min({kExtentStartMin, v0.sz, v1.sz, v2.sz});
    std::int16_t xmin = std::min({kExtentStartMin, v0.sx, v1.sx, v2.sx});
    std::int16_t ymin = std::min({kExtentStartMin, v0.sy, v1.sy, v2.sy});
    // Copied into the next free entry before its extents are written, and
    // kept only if it is listed: the copy then reads what was stored a frame
    // ago, where a copy made after the extents' small stores would have to
    // wait for every one of them.
    PolygonTYPE& entry = PolygonList.Polygon[count];
    entry = p;
    for (int k = 3; k < p.NumOfVertices; ++k) {
      const VertexTYPE& v = *p.Vertex[k];
      zmax = std::max(zmax, v.sz);
      zmin = std::min(zmin, v.sz);
      xmax = std::max(xmax, v.sx);
      xmin = std::min(xmin, v.sx);
      ymax = std::max(ymax, v.sy);
      ymin = std::min(ymin, v.sy);
    }
    for (PolygonTYPE* record : {&p, &entry}) {
      record->zmin = zmin;
      record->zmax = zmax;
      record->xmin = xmin;
      record->xmax = xmax;
      record->ymin = ymin;
      record->ymax = ymax;
      record->zcenter = Midpoint(zmax, zmin);
      record->xcenter = Midpoint(xmax, xmin);
      record->ycenter = Midpoint(ymax, ymin);
    }
    if (zmax < 0) ++count;
  }
  PolygonList.NumOfPolygons = static_cast<std::int16_t>(count);
}

void ShadePolygonList() {
  const Rotation rotation = CurrentRotation();
  for (int i = 0; i < PolygonList.NumOfPolygons; ++i) {
    PolygonTYPE& p = PolygonList.Polygon[i];
    RotateNormal(rotation, p);
    ShadePolygon(p);
  }
}

void ZSort() {
  const int n = PolygonList.NumOfPolygons;
  PolygonTYPE* list = PolygonList.Polygon;
  if (n <= kInsertionSortMax) {
    InsertionSort(list, n);
    return;
  }
  std::int16_t lo = list[0].zcenter;
  std::int16_t hi = lo;
  for (int i = 1; i < n; ++i) {
    lo = std::min(lo, list[i].zcenter);
    hi = std::max(hi, list[i].zcenter);
  }
  const int span = hi - lo + 1;
  if (span <= kNarrowSpan) {
    int start[kNarrowSpan] = {};
    for (int i = 0; i < n; ++i) ++start[list[i].zcenter - lo];
    int sum = 0;
    for (int k = 0; k < span; ++k) {
      const int c = start[k];
      start[k] = sum;
      sum += c;
    }
    for (int i = 0; i < n; ++i) sort_scratch[start[list[i].zcenter - lo]++] = list[i];
    // The sorted records are where the list's are to be: the two arrays,
    // alike in size, change places instead of copying back.
    std::swap(PolygonList.Polygon, sort_scratch);
    return;
  }
  // Low byte first, then high: two stable passes end back in the list.
  RadixPass(list, sort_scratch, n, 0);
  RadixPass(sort_scratch, list, n, 8);
}

namespace {

// Room for the entries, not filled in: each is written before it is read
// (the list's making copies a record in, the sort fills its scratch before
// reading it), so the pages of a large list cost nothing until a frame
// reaches them, and start-up does not wait for them.
PolygonTYPE* NewEntries(std::size_t size) {
  return static_cast<PolygonTYPE*>(::operator new[](size * sizeof(PolygonTYPE), std::nothrow));
}

}  // namespace

bool ReservePolygonList(int capacity) {
  ReleasePolygonList();
  const std::size_t size = static_cast<std::size_t>(capacity > 0 ? capacity : 1);
  PolygonList.Polygon = NewEntries(size);
  sort_scratch = NewEntries(size);
  if (PolygonList.Polygon == nullptr || sort_scratch == nullptr) {
    ReleasePolygonList();
    return false;
  }
  PolygonList.Capacity = capacity;
  return true;
}

void ReleasePolygonList() {
  ::operator delete[](PolygonList.Polygon);
  ::operator delete[](sort_scratch);
  sort_scratch = nullptr;
  PolygonList = PolygonListTYPE{};
}
