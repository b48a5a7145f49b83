/*
 * Sizes the visible list and the clip polygon from the loaded object, so Object has to be filled
 * in before the reservation, and gives both back on failure, on request and at process exit.
 */
#include "render/framebuffers.h"

#include "model/object.h"
#include "platform/pc/conio.h"
#include "render/clip.h"
#include "render/polylist.h"

int ReserveFrameBuffers() {
  int corners = 0;
  for (int i = 0; i < Object.NumOfPolygons; ++i) {
    if (Object.Polygon[i].NumOfVertices > corners) corners = Object.Polygon[i].NumOfVertices;
  }
  // The second reservation is not tried when the first fails; releasing both covers either case.
  if (!ReservePolygonList(Object.NumOfPolygons) || !ReserveClipArray(corners)) {
    ReleaseFrameBuffers();
    con_printf("Not enough memory to draw %d polygons of up to %d corners.\n", Object.NumOfPolygons,
               corners);
    return 1;
  }
  return 0;
}

void ReleaseFrameBuffers() {
  ReleasePolygonList();
  ReleaseClipArray();
}

namespace {
// Ending by std::exit or by returning from main gives the buffers back too.
struct FrameBuffersAtExit {
  FrameBuffersAtExit() = default;
  FrameBuffersAtExit(const FrameBuffersAtExit&) = delete;
  FrameBuffersAtExit& operator=(const FrameBuffersAtExit&) = delete;
  ~FrameBuffersAtExit() { ReleaseFrameBuffers(); }
};
const FrameBuffersAtExit frame_buffers_at_exit;
}  // namespace
