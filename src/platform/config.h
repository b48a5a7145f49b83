// The platform's settings, read from the environment once at start:
// KAL_VIDEO, KAL_KEYS, KAL_TRACE, KAL_SNAPSHOTS, KAL_WINDOW_SNAPSHOTS and
// the window's KAL_SCALE, KAL_FULLSCREEN and KAL_SCREENSHOTS.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/keyscript.h"

namespace config {

struct Settings {
  // The row of the table of backends that KAL_VIDEO names; the first row
  // when it is not set.
  const pc::BackendEntry* video = nullptr;
  // Set (even to an empty script): the script is the keyboard.
  bool scripted_keys = false;
  std::vector<keyscript::Keystroke> keys;
  std::string trace_path;           // empty: no trace
  std::string snapshot_dir;         // empty: no snapshots
  std::string window_snapshot_dir;  // empty: no snapshots of the window
  // What the window is asked for; the object file is the start's to add.
  pc::DisplaySettings display;
};

// False, with one line naming the variable and the problem in err, when a
// setting cannot be used. An empty KAL_VIDEO, KAL_TRACE, KAL_SNAPSHOTS,
// KAL_SCALE, KAL_FULLSCREEN or KAL_SCREENSHOTS counts as not set.
bool read(Settings& settings, std::string& err);

}  // namespace config
