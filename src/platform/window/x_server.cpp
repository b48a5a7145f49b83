#include "platform/window/x_server.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "platform/host.h"
#include "platform/quote.h"

namespace window {
namespace {

bool g_watching = false;
Display* g_display = nullptr;
::Window g_window = 0;
bool g_destroyed = false;
XErrorHandler g_previous_error = nullptr;
XIOErrorHandler g_previous_io_error = nullptr;

// An error about the window once it is gone (SDL still draws to it, and
// destroys it at the end) is expected; any other goes where it went before.
int on_error(Display* display, XErrorEvent* error) {
  if (g_display != nullptr && (g_destroyed || error->resourceid == g_window) &&
      (error->error_code == BadWindow || error->error_code == BadDrawable ||
       error->error_code == BadMatch)) {
    g_destroyed = true;
    return 0;
  }
  return g_previous_error != nullptr ? g_previous_error(display, error) : 0;
}

// The X library cannot go on after this one, nor may the handler return.
int on_io_error(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  host::abandon(1, std::string("KAL_VIDEO=window: the display '") +
                       quote::shown(name != nullptr ? name : "") +
                       "' is gone (its X server ended or dropped the connection)");
}

}  // namespace

void watch_x_server() {
  if (g_watching) return;
  g_watching = true;
  g_destroyed = false;
  g_previous_error = XSetErrorHandler(on_error);
  g_previous_io_error = XSetIOErrorHandler(on_io_error);
}

void watch_x_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  g_display = info.info.x11.display;
  g_window = info.info.x11.window;
  // The destruction itself arrives as an X event, passed on by SDL.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void unwatch_x_server() {
  if (!g_watching) return;
  XSetErrorHandler(g_previous_error);
  XSetIOErrorHandler(g_previous_io_error);
  g_watching = false;
  g_display = nullptr;
  g_window = 0;
}

bool x_window_destroyed() { return g_destroyed; }

bool x_window_manager() {
  if (g_display == nullptr || g_destroyed) return false;
  const Atom check = XInternAtom(g_display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool found =
      XGetWindowProperty(g_display, DefaultRootWindow(g_display), check, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data != nullptr;
  ::Window manager = 0;
  if (found) manager = *reinterpret_cast<::Window*>(data);
  if (data != nullptr) XFree(data);
  if (manager == 0) return false;
  // A manager that went away leaves its property behind: its window is
  // then gone too.
  XWindowAttributes attributes;
  const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const bool alive = XGetWindowAttributes(g_display, manager, &attributes) != 0;
  XSync(g_display, False);
  XSetErrorHandler(before);
  return alive;
}

bool x_window_size(int& width, int& height) {
  if (g_display == nullptr || g_destroyed) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(g_display, g_window, &attributes) == 0) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

void x_event(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || g_display == nullptr) return;
  const SDL_SysWMmsg* msg = e.syswm.msg;
  if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == g_window) g_destroyed = true;
}

}  // namespace window
