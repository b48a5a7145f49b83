#include "model/object.h"

#include <functional>

ObjectTYPE Object;

void FreeObject() {
  if (Object.Polygon != nullptr) {
    VertexTYPE** const room_end = Object.Corners + Object.CornersRoom;
    for (int i = 0; i < Object.NumOfPolygons; ++i) {
      VertexTYPE** const corners = Object.Polygon[i].Vertex;
      const bool in_room = Object.Corners != nullptr && !std::less<>{}(corners, Object.Corners) &&
                           std::less<>{}(corners, room_end);
      if (!in_room) delete[] corners;
    }
    delete[] Object.Polygon;
  }
  delete[] Object.Corners;
  delete[] Object.Vertex;
  Object = ObjectTYPE{};
}

namespace {
// Quitting by std::exit or by returning from main still gives the storage
// back, so leak checkers see a clean end.
struct ObjectStorageAtExit {
  ObjectStorageAtExit() = default;
  ObjectStorageAtExit(const ObjectStorageAtExit&) = delete;
  ObjectStorageAtExit& operator=(const ObjectStorageAtExit&) = delete;
  ~ObjectStorageAtExit() { FreeObject(); }
};
const ObjectStorageAtExit object_storage_at_exit;
}  // namespace
