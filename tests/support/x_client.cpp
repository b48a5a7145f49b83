#include "support/x_client.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace kaltest {
namespace {

::Window FindNamed(Display* display, ::Window under, const std::string& name) {
  char* title = nullptr;
  if (XFetchName(display, under, &title) != 0 && title != nullptr) {
    const bool match = name == title;
    XFree(title);
    if (match) return under;
  }
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    found = FindNamed(display, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool DestroyWindowNamed(const std::string& display_name, const std::string& name, int timeout_ms) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  ::Window window = 0;
  while (window == 0 && std::chrono::steady_clock::now() < deadline) {
    window = FindNamed(display, DefaultRootWindow(display), name);
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (window != 0) {
    XDestroyWindow(display, window);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

}  // namespace kaltest
