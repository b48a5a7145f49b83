/*
 * Sends a file to the object loader or the importer by its name, asking twice: a first test that
 * needs no importer, then the importer's own, so an object file can open even where the importer
 * cannot be had.
 */
#include "shell/open_object.h"

#include <cstdio>
#include <string>

#include "import/import.h"
#include "import/reader.h"
#include "import/store.h"
#include "model/loader.h"
#include "model/object.h"
#include "platform/pc/conio.h"
#include "shell/mesh_reader.h"

int OpenObjectFile(const char* filename) {
  if (!kalimport::MayBeMeshFileName(filename)) return LoadObject(filename);
  std::string error;
  const kalimport::Reader* const reader = MeshReader(error);
  if (reader == nullptr) {
    // LoadObject is not reached on this path, so the previous object is dropped here; a refusal
    // must leave Object empty.
    FreeObject();
    con_file_refusal(filename, ("mesh files cannot be read: " + error).c_str());
    return 1;
  }
  if (!reader->is_mesh_file_name(filename)) return LoadObject(filename);
  FreeObject();
  const kalimport::Result result = reader->import_file(filename, kalimport::Options{});
  if (!result.ok()) {
    con_file_refusal(filename, result.error.c_str());
    return 1;
  }
  // Beside the session, not in it: the console (and so the trace) is the
  // same as for the object file that kal-import writes.
  const std::string report =
      reader->format_report(result.report, "kal: " + con_shown(filename) + ": ");
  std::fprintf(stderr, "%s\n", report.c_str());
  if (!kalimport::StoreObject(result.model)) {
    con_file_refusal(filename, "not enough memory for the object");
    return 1;
  }
  return 0;
}
