// The importer's entry points as the viewer's shell uses them, gathered in
// one table: linked into a program, or in a module of their own that the
// viewer loads only when it opens a mesh file (src/shell/meshes/), so that a
// start-up with an object file maps none of the asset library.
#pragma once

#include <string>

#include "import/import.h"

namespace kalimport {

struct Reader {
  bool (*is_mesh_file_name)(const std::string& path);
  Result (*import_file)(const std::string& path, const Options& options);
  std::string (*one_line)(const std::string& text);
  std::string (*format_report)(const Report& report, const std::string& prefix);
};

// False when the name cannot be a mesh file's whatever formats the asset
// library reads: no extension (or a name that is only one, like ".obj"), or
// the object file's own .K04 in any case. Checked before the library is
// asked, and before the module is loaded.
inline bool MayBeMeshFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= start || dot + 1 == path.size()) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension != "k04";
}

}  // namespace kalimport

// The table. C linkage: the module's one symbol that is looked up by name.
extern "C" const kalimport::Reader* kal_mesh_reader();
