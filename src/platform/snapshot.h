// Snapshots (KAL_SNAPSHOTS): what the screen shows, as numbered PNG files;
// and (KAL_WINDOW_SNAPSHOTS) what the backend shows at the same moments, at
// its own size, so that tests can check the window itself.
#pragma once

#include <string>

namespace snapshots {

// A session's snapshots (pc::Session::snapshots).
struct Snapshots {
  std::string dir;         // empty: no snapshots asked for
  std::string window_dir;  // empty: no snapshots of the backend asked for
  unsigned long count = 0;
};

// Creates the directory if missing and takes the current session's
// snapshots there. False, with the reason in err, when files cannot be
// written there.
bool prepare(const std::string& dir, std::string& err);
bool prepare_window(const std::string& dir, std::string& err);

// At a page flip or a key read: the current session's next snapshot, when
// KAL_SNAPSHOTS (or KAL_WINDOW_SNAPSHOTS) is set, and its trace line. A file
// that cannot be written ends the program (host::Shutdown{2}).
void take();

}  // namespace snapshots
