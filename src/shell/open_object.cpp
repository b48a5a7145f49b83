#include "shell/open_object.h"

#include <cstdio>
#include <string>

#include "import/import.h"
#include "import/store.h"
#include "model/loader.h"
#include "model/object.h"
#include "platform/pc/conio.h"

int OpenObjectFile(const char* filename) {
  if (!kalimport::IsMeshFileName(filename)) return LoadObject(filename);
  FreeObject();
  const kalimport::Result result = kalimport::ImportFile(filename, kalimport::Options{});
  if (!result.ok()) {
    con_file_refusal(filename, result.error.c_str());
    return 1;
  }
  // Beside the session, not in it: the console (and so the trace) is the
  // same as for the object file that kal-import writes.
  const std::string report =
      kalimport::FormatReport(result.report, "kal: " + kalimport::OneLine(filename) + ": ");
  std::fprintf(stderr, "%s\n", report.c_str());
  if (!kalimport::StoreObject(result.model)) {
    con_file_refusal(filename, "not enough memory for the object");
    return 1;
  }
  return 0;
}
