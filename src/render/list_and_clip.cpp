/*
 * Reserves the two drawing buffers together or not at all, from the polygon count and the largest
 * corner count in Object, and ties their release to the end of the process through a static
 * object.
 */
#include "render/list_and_clip.h"

#include "model/object.h"
#include "platform/pc/conio.h"
#include "render/clip.h"
#include "render/polylist.h"

int ReserveListAndClip() {
  int corners = 0;
  for (int i = 0; i < Object.NumOfPolygons; ++i) {
    // Corner counts of 3, 5 and 4 leave 5 here; an object without polygons leaves 0.
    if (Object.Polygon[i].NumOfVertices > corners) corners = Object.Polygon[i].NumOfVertices;
  }
  if (!ReservePolygonList(Object.NumOfPolygons) || !ReserveClipArray(corners)) {
    ReleaseListAndClip();
    con_printf("Not enough memory to draw %d polygons of up to %d corners.\n", Object.NumOfPolygons,
               corners);
    return 1;
  }
  return 0;
}

void ReleaseListAndClip() {
  ReleasePolygonList();
  ReleaseClipArray();
}

namespace {
// Ending by std::exit or by returning from main gives the buffers back too.
struct ListAndClipAtExit {
  ListAndClipAtExit() = default;
  ListAndClipAtExit(const ListAndClipAtExit&) = delete;
  ListAndClipAtExit& operator=(const ListAndClipAtExit&) = delete;
  ~ListAndClipAtExit() { ReleaseListAndClip(); }
};
const ListAndClipAtExit list_and_clip_at_exit;
}  // namespace
