// Snapshots (KAL_SNAPSHOTS): what the screen shows, as numbered PNG files.
#pragma once

#include <string>

namespace snapshots {
// Creates the directory if missing. False, with the reason in err, when
// files cannot be written there.
bool prepare(const std::string& dir, std::string& err);
// No more snapshots; numbering starts again at 1.
void reset();
}  // namespace snapshots
