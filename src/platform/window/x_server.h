// The window on an X server, beyond what SDL reports: another program that
// destroys the window, and the server itself going away. The X library's
// own answers to both are a report of several lines and exit(1) from inside
// whatever call met it.
#pragma once

#include <SDL.h>

namespace window {

// Before SDL starts, so that SDL's own X error handler passes errors on to
// this one and gives it back when it ends: a lost connection ends the
// program at once with one line on standard error and status 1, the trace
// given its exit line.
void watch_x_server();
// Once the window is open, when SDL shows it through X (nothing otherwise):
// a destroyed window is from then on a closed one (x_window_destroyed), and
// what SDL still asks of it fails quietly.
void watch_x_window(SDL_Window* window);
// Once SDL has ended: the X library's handlers as they were.
void unwatch_x_server();

// Another program destroyed the window.
bool x_window_destroyed();
// A window manager runs on the window's X server (one that says so on the
// root window, as the freedesktop.org hints ask). False when the window is
// not shown through X.
bool x_window_manager();
// The size the window has on the X server, whatever SDL believes; false
// when the window is not shown through X.
bool x_window_size(int& width, int& height);
// Looks at an event that SDL passes on as a window-system event.
void x_event(const SDL_Event& e);

}  // namespace window
