// The imported model as the viewer's own records, built exactly as the
// loader builds them from the same numbers in a file.
#include "import/store.h"

#include <new>

#include "model/object.h"

namespace kalimport {

// Vertices are stored before polygons because each polygon corner becomes a pointer into the
// finished vertex array.
bool StoreObject(const Model& model) {
  // The old object goes before any check, so a refused model still unloads it.
  FreeObject();
  // Both counts end up in 16-bit fields, so they are checked before the narrowing casts below.
  if (model.vertices.size() > static_cast<std::size_t>(kMaxCount) ||
      model.polygons.size() > static_cast<std::size_t>(kMaxCount)) {
    return false;
  }
  const std::size_t vertices = model.vertices.size();
  if (vertices > 0) {
    Object.Vertex = new (std::nothrow) VertexTYPE[vertices];
    if (Object.Vertex == nullptr) return false;
    Object.NumOfVertices = static_cast<std::int16_t>(vertices);
    for (std::size_t i = 0; i < vertices; ++i) {
      VertexTYPE& v = Object.Vertex[i];
      v.ox = model.vertices[i].x * kFixedOne;
      v.oy = model.vertices[i].y * kFixedOne;
      v.oz = model.vertices[i].z * kFixedOne;
      // wx, wy and wz start out equal to the scaled ox, oy and oz.
      v.wx = v.ox;
      v.wy = v.oy;
      v.wz = v.oz;
    }
  }
  const std::size_t polygons = model.polygons.size();
  // A model without polygons, even a wholly empty one, counts as success.
  if (polygons == 0) return true;
  Object.Polygon = new (std::nothrow) PolygonTYPE[polygons];
  if (Object.Polygon == nullptr) {
    FreeObject();
    return false;
  }
  Object.NumOfPolygons = static_cast<std::int16_t>(polygons);
  for (std::size_t i = 0; i < polygons; ++i) {
    const Polygon& from = model.polygons[i];
    PolygonTYPE& to = Object.Polygon[i];
    const std::size_t corners = from.corners.size();
    if (corners < 3 || corners > static_cast<std::size_t>(kMaxPolygonCorners)) {
      FreeObject();
      return false;
    }
    to.Vertex = new (std::nothrow) VertexTYPE*[corners];
    if (to.Vertex == nullptr) {
      FreeObject();
      return false;
    }
    to.NumOfVertices = static_cast<std::int16_t>(corners);
    for (std::size_t c = 0; c < corners; ++c) {
      const int k = from.corners[c];
      // With 8 vertices, indices 0 to 7 pass and 8 fails.
      if (k < 0 || static_cast<std::size_t>(k) >= vertices) {
        FreeObject();
        return false;
      }
      // Corners share the vertices instead of copying them, so Object.Vertex must keep its address
      // while polygons refer to it.
      to.Vertex[c] = &Object.Vertex[k];
    }
    to.ShadingColor = static_cast<std::int16_t>(from.colour);
  }
  return true;
}

}  // namespace kalimport
