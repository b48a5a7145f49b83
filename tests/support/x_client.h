// Another program on the window's X server, for the tests of what the
// window does when that program or the server itself takes it away, and of
// where it shows its picture and what it does with the keys it is sent.
#pragma once

#include <string>

namespace kaltest {

// Waits (up to `timeout_ms`) for a top-level window called `name` on the
// display and destroys it, as a window manager or xkill-like tool may.
// False when no such window showed up or the display cannot be opened.
bool DestroyWindowNamed(const std::string& display, const std::string& name, int timeout_ms);

// Where a window is on the screen, at its own size.
struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// Waits (up to `timeout_ms`) for a top-level window called `name`; false
// when none showed up.
bool FindWindowNamed(const std::string& display, const std::string& name, int timeout_ms,
                     WindowPlace& place);

// Gives the window called `name` the keyboard focus and types `keys` into
// it (xdotool's key names: "F12", "alt+Return", "q"). False when that fails.
bool TypeKeys(const std::string& display, const std::string& name, const std::string& keys);

// Starts a window manager (openbox) on the display, and waits until it
// says on the root window that it manages it. Ended, by its process id,
// when the object goes. Empty why() when it runs.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  const std::string& why() const { return why_; }

 private:
  int pid_ = -1;
  std::string why_;
};

}  // namespace kaltest
