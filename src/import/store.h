// Handing an imported model to the viewer without a file in between.
#pragma once

#include "import/import.h"

namespace kalimport {

// Fills the viewer's Object from the model, as the loader fills it from the
// model's object file; false (Object left empty) when out of memory or when
// the model breaks the object file's limits.
bool StoreObject(const Model& model);

}  // namespace kalimport
