// Another program on the window's X server, for the tests of what the
// window does when that program or the server itself takes it away.
#pragma once

#include <string>

namespace kaltest {

// Waits (up to `timeout_ms`) for a top-level window called `name` on the
// display and destroys it, as a window manager or xkill-like tool may.
// False when no such window showed up or the display cannot be opened.
bool DestroyWindowNamed(const std::string& display, const std::string& name, int timeout_ms);

}  // namespace kaltest
