#include "model/object.h"

ObjectTYPE Object;

void FreeObject() {
  if (Object.Polygon != nullptr) {
    for (int i = 0; i < Object.NumOfPolygons; ++i) delete[] Object.Polygon[i].Vertex;
    delete[] Object.Polygon;
  }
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
