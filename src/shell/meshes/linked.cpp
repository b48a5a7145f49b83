// The importer linked into the program.
#include "shell/mesh_reader.h"

const kalimport::Reader* MeshReader(std::string&) { return kal_mesh_reader(); }
