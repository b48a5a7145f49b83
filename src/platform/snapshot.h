// Snapshots (KAL_SNAPSHOTS): what the screen shows, as numbered PNG files;
// and (KAL_WINDOW_SNAPSHOTS) what the backend shows at the same moments, at
// its own size, so that tests can check the window itself. Screenshots: the
// same picture when the user asks for one (F12 in the window).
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

// KAL_SCREENSHOTS: the directory must be one that files can be written to
// (created if missing); false, with the reason in err, when it is not.
bool check_screenshot_dir(const std::string& dir, std::string& err);

// The screen as it shows now, as a snapshot shows it, saved as
// DIR/OBJECT-0001.png (the first number whose file does not exist yet;
// OBJECT is the object file's name without its folder and extension, DIR
// the session's KAL_SCREENSHOTS or the current folder), written whole under
// another name first. Traced as "screenshot NAME". False, with the reason in
// err, when it cannot be written; the program goes on either way.
bool screenshot(std::string& err);

}  // namespace snapshots
