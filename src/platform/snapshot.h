// Snapshots (KAL_SNAPSHOTS): what the screen shows, as numbered PNG files;
// and (KAL_WINDOW_SNAPSHOTS) what the window's renderer drew at the same
// moments, at the window's size, so that tests can check the window itself.
#pragma once

#include <string>

namespace snapshots {
// Creates the directory if missing. False, with the reason in err, when
// files cannot be written there.
bool prepare(const std::string& dir, std::string& err);
bool prepare_window(const std::string& dir, std::string& err);
// No more snapshots; numbering starts again at 1.
void reset();
}  // namespace snapshots
