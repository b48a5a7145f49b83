/*
 * Hands out one constant table of importer functions, filled in Reader's field order.
 */
#include "import/reader.h"

extern "C" const kalimport::Reader* kal_mesh_reader() {
  static const kalimport::Reader reader = {
      kalimport::IsMeshFileName,
      kalimport::ImportFile,
      kalimport::OneLine,
      kalimport::FormatReport,
  };
  return &reader;
}
