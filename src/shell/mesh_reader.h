// How the shell reaches the importer. Each program links one of the two
// definitions in src/shell/meshes/: the importer linked in, or loaded from
// its module the first time a mesh file is opened.
#pragma once

#include <string>

#include "import/reader.h"

// The importer's table; nullptr when it cannot be had, with `error` saying
// why in one line.
const kalimport::Reader* MeshReader(std::string& error);
