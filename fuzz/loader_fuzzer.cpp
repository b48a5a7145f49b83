// The object file loader on any bytes: a clean load or a clean refusal.
// A load leaves an object whose every corner is one of its vertices and
// whose every coordinate is a whole 16-bit number; a refusal leaves no
// object and exactly one line that names the file and the line in it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/checking_kit.h"
#include "fuzz/object_file.h"
#include "model/loader.h"
#include "model/object.h"

namespace {

bool WholeUnits(Fixedpoint f) {
  return f % kFixedOne == 0 && f / kFixedOne >= -32768 && f / kFixedOne <= 32767;
}

void CheckLoaded() {
  if (Object.NumOfVertices < 0 || Object.NumOfPolygons < 0) checking_kit::fail("negative count");
  if ((Object.NumOfVertices > 0) != (Object.Vertex != nullptr)) checking_kit::fail("vertex array");
  if ((Object.NumOfPolygons > 0) != (Object.Polygon != nullptr))
    checking_kit::fail("polygon array");
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    const VertexTYPE& v = Object.Vertex[i];
    if (!WholeUnits(v.ox) || !WholeUnits(v.oy) || !WholeUnits(v.oz)) {
      checking_kit::fail("a coordinate that is no whole 16-bit number");
    }
  }
  for (int i = 0; i < Object.NumOfPolygons; ++i) {
    const PolygonTYPE& p = Object.Polygon[i];
    if (p.NumOfVertices < 3 || p.NumOfVertices > kMaxPolygonCorners || p.Vertex == nullptr) {
      checking_kit::fail("a polygon's corner count");
    }
    for (int k = 0; k < p.NumOfVertices; ++k) {
      if (p.Vertex[k] < Object.Vertex || p.Vertex[k] >= Object.Vertex + Object.NumOfVertices) {
        checking_kit::fail("a corner that is not one of the vertices");
      }
    }
  }
}

void CheckRefused(const std::string& path) {
  if (Object.Vertex != nullptr || Object.Polygon != nullptr || Object.NumOfVertices != 0 ||
      Object.NumOfPolygons != 0) {
    checking_kit::fail("a refusal left part of the object");
  }
  const std::string& text = checking_kit::console_text();
  if (text.rfind(path + ":", 0) != 0) checking_kit::fail("a refusal that does not name the file");
  if (text.find('\n') != text.size() - 1) checking_kit::fail("a refusal that is not one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checking_kit::reset();
  const std::string& path = object_file::write(data, size);
  if (LoadObject(path.c_str()) == 0) {
    if (!checking_kit::console_text().empty()) checking_kit::fail("a load that printed");
    CheckLoaded();
  } else {
    CheckRefused(path);
  }
  FreeObject();
  return 0;
}
