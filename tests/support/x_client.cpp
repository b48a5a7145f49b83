/*
 * Finds and acts on other programs' X windows over short-lived connections, and runs helper
 * programs on the same display. The window functions poll the tree for an exact title through
 * WaitForNamed, while TypeKeys leaves searching and typing to xdotool. WindowManager keeps an
 * openbox process for its lifetime: its constructor polls Managed until the root window shows a
 * window manager, or leaves the reason in why_.
 */
#include "support/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace kaltest {
namespace {

::Window FindNamed(Display* display, ::Window under, const std::string& name) {
  // Depth first: the window itself is tested before its children. Xlib allocates the title and the
  // child list, so both are freed here.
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
  // Stops at the first match; XQueryTree lists children from the bottom of the stack up.
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    found = FindNamed(display, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The window named `name`, looked for until it shows up or `timeout_ms`
// passes (0 then).
::Window WaitForNamed(Display* display, const std::string& name, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  ::Window window = 0;
  // The clock is tested before each look, so a timeout of 0 returns 0 without searching.
  while (window == 0 && std::chrono::steady_clock::now() < deadline) {
    window = FindNamed(display, DefaultRootWindow(display), name);
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return window;
}

}  // namespace

bool DestroyWindowNamed(const std::string& display_name, const std::string& name, int timeout_ms) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const ::Window window = WaitForNamed(display, name, timeout_ms);
  if (window != 0) {
    XDestroyWindow(display, window);
    // Waits until the server has handled the request before the connection closes.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

bool FindWindowNamed(const std::string& display_name, const std::string& name, int timeout_ms,
                     WindowPlace& place) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const ::Window window = WaitForNamed(display, name, timeout_ms);
  XWindowAttributes attributes;
  ::Window child = 0;
  // A window manager may put the window inside a frame, which makes its own x and y relative to
  // that frame. Translating its corner (0, 0) gives the place on the root window.
  const bool found = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
                     XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0,
                                           &place.x, &place.y, &child) != 0;
  if (found) {
    place.width = attributes.width;
    place.height = attributes.height;
  }
  XCloseDisplay(display);
  return found;
}

namespace {

// Runs a program with DISPLAY set and waits for it; its status, -1 when it
// could not run.
int RunOnDisplay(const std::string& display, std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // A program that could not be exec'd comes back as 127; -1 stands for a failed fork or wait, or
  // death by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Managed(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  // True means only look the name up: None comes back when no client has ever used it on this
  // server.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  bool managed = false;
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A missing property also returns Success, with no items, so the count has to be checked as
    // well.
    managed = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                 &type, &format, &count, &after, &data) == Success &&
              count == 1;
    if (data != nullptr) XFree(data);
  }
  XCloseDisplay(display);
  return managed;
}

}  // namespace

bool TypeKeys(const std::string& display, const std::string& name, const std::string& keys) {
  // xdotool reads the name as a regular expression. The anchors demand the whole title, and
  // special characters in it keep their pattern meaning.
  return RunOnDisplay(display, {"xdotool", "search", "--sync", "--name", "^" + name + "$",
                                "windowfocus", "--sync", "key", "--delay", "50", keys}) == 0;
}

WindowManager::WindowManager(const std::string& display) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    why_ = "cannot start openbox";
    return;
  }
  // Set before the wait, so the destructor also stops an openbox that runs but never took the
  // display.
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Managed(display)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The process is already reaped; its id may be reused, so the destructor must not signal it.
      pid_ = -1;
      why_ = "openbox ended at once (is it installed?)";
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      why_ = "openbox did not take the display";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

WindowManager::~WindowManager() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waits for the exit, so openbox is gone from the display before the next test step.
  waitpid(pid_, nullptr, 0);
}

}  // namespace kaltest
