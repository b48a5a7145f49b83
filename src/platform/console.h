// The console's line buffer, behind the conio calls' formatted input.
#pragma once

namespace console {
// Drops the buffered line, as before start.
void reset();
}  // namespace console
