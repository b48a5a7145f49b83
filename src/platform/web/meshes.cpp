// The browser build has no asset library to read mesh files with. A file
// with a mesh format's extension is still known for what it is, so that the
// page says how to open it instead of reading it as an object file.
#include <string>

#include "import/import.h"
#include "import/store.h"

namespace kalimport {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

bool IsMeshFileName(const std::string& path) {
  static const char* const kMeshExtensions[] = {"obj", "stl", "ply", "off", "gltf", "glb",
                                                "3ds", "dae", "fbx", "x3d", "lwo",  "blend"};
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  const std::string extension = Lower(path.substr(dot + 1));
  for (const char* known : kMeshExtensions) {
    if (extension == known) return true;
  }
  return false;
}

Result ImportFile(const std::string&, const Options&) {
  Result result;
  result.error =
      "mesh files are not read in the browser; convert it to an object file with kal-import";
  return result;
}

std::string FormatReport(const Report&, const std::string&) { return {}; }

bool StoreObject(const Model&) { return false; }

}  // namespace kalimport
