// Headless: no window and no wall time. Retraces are only counted, the echo
// of the console is copied to standard output, and without a key script the
// keyboard is standard input.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace headless {
std::unique_ptr<pc::Backend> make(const pc::BackendContext& context);
}  // namespace headless
