// The importer loaded from its module (kal-meshes.so) the first time a mesh
// file is opened. The asset library and the libraries it brings take longer
// to map and relocate than the rest of a start-up with a large object, and
// an object file needs none of them.
//
// The module is looked for beside the program (a build folder), then where
// it is installed, found from the program's own folder (KAL_MESH_MODULE_DIR,
// relative to it: the package may be installed under any prefix).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "shell/mesh_reader.h"

#ifndef KAL_MESH_MODULE_DIR
#error "KAL_MESH_MODULE_DIR: the module's folder, relative to the program's"
#endif

namespace {

constexpr const char* kModuleName = "kal-meshes.so";

// The folder of the running program, or empty.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(n));
  const std::size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

const kalimport::Reader* Load(std::string& error) {
  const std::string folder = ProgramFolder();
  const std::string beside = folder + "/" + kModuleName;
  const std::string installed = folder + "/" + KAL_MESH_MODULE_DIR + "/" + kModuleName;
  void* handle = nullptr;
  for (const std::string& path : {beside, installed}) {
    if (access(path.c_str(), F_OK) != 0) continue;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = why != nullptr ? why : "cannot load " + path;
      return nullptr;
    }
    break;
  }
  if (handle == nullptr) {
    error = "no " + installed;
    return nullptr;
  }
  using Table = const kalimport::Reader* (*)();
  const auto table = reinterpret_cast<Table>(dlsym(handle, "kal_mesh_reader"));
  if (table == nullptr) {
    error = "no kal_mesh_reader in the module";
    return nullptr;
  }
  return table();
}

}  // namespace

const kalimport::Reader* MeshReader(std::string& error) {
  // Loaded once, and once refused, refused the same way again.
  static std::string load_error;
  static const kalimport::Reader* const reader = Load(load_error);
  if (reader == nullptr) error = load_error;
  return reader;
}
