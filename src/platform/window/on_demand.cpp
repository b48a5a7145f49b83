// SDL and the X library, loaded when the window first needs them instead of
// when the program starts. The program is not linked against either: every
// function of theirs that the window calls is defined here, and looks its
// library up the first time it runs. A headless run thus never maps SDL and
// the dozens of libraries it brings (sound, X, Wayland, D-Bus), whose
// loading took longer than the whole rest of a start-up.
//
// A window function that calls one more SDL or X function fails to link
// ("undefined reference to SDL_...") until it gets its line here.
//
// Without the library (not installed), every function does nothing and
// gives a null or failing value; SDL_Init fails and SDL_GetError says why,
// which the window passes on as its one line.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <string>

namespace {

struct Library {
  explicit Library(const char* name) : soname(name) {}
  const char* soname;
  void* handle = nullptr;
  bool tried = false;
  std::string error;
};

Library g_sdl("libSDL2-2.0.so.0");
Library g_x11("libX11.so.6");

void* find(Library& library, const char* name) {
  if (!library.tried) {
    library.tried = true;
    library.handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
      const char* why = dlerror();
      library.error = why != nullptr ? why : std::string("cannot load ") + library.soname;
    }
  }
  return library.handle != nullptr ? dlsym(library.handle, name) : nullptr;
}

template <typename Function>
Function* find_function(Library& library, const char* name) {
  return reinterpret_cast<Function*>(find(library, name));
}

}  // namespace

// Defines NAME(PARAMS) to call the library's NAME(ARGS), or to give
// FALLBACK when the library or the function is not to be had.
#define KAL_ON_DEMAND(library, fallback, result, name, params, args)                           \
  extern "C" result name params {                                                              \
    static decltype(::name)* const function = find_function<decltype(::name)>(library, #name); \
    if (function == nullptr) return fallback;                                                  \
    return function args;                                                                      \
  }

// clang-format off
KAL_ON_DEMAND(g_sdl, -1, int, SDL_Init, (Uint32 flags), (flags))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_Quit, (void), ())
KAL_ON_DEMAND(g_sdl, SDL_FALSE, SDL_bool, SDL_SetHint, (const char* name, const char* value),
              (name, value))
KAL_ON_DEMAND(g_sdl, nullptr, const char*, SDL_GetCurrentVideoDriver, (void), ())
KAL_ON_DEMAND(g_sdl, nullptr, SDL_Window*, SDL_CreateWindow,
              (const char* title, int x, int y, int w, int h, Uint32 flags),
              (title, x, y, w, h, flags))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_DestroyWindow, (SDL_Window* window), (window))
KAL_ON_DEMAND(g_sdl, 0, Uint32, SDL_GetWindowFlags, (SDL_Window* window), (window))
KAL_ON_DEMAND(g_sdl, -1, int, SDL_SetWindowFullscreen, (SDL_Window* window, Uint32 flags),
              (window, flags))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_SetWindowMinimumSize, (SDL_Window* window, int w, int h),
              (window, w, h))
KAL_ON_DEMAND(g_sdl, nullptr, SDL_Surface*, SDL_GetWindowSurface, (SDL_Window* window), (window))
KAL_ON_DEMAND(g_sdl, -1, int, SDL_UpdateWindowSurfaceRects,
              (SDL_Window* window, const SDL_Rect* rects, int numrects), (window, rects, numrects))
KAL_ON_DEMAND(g_sdl, SDL_FALSE, SDL_bool, SDL_GetWindowWMInfo,
              (SDL_Window* window, SDL_SysWMinfo* info), (window, info))
KAL_ON_DEMAND(g_sdl, nullptr, SDL_Surface*, SDL_CreateRGBSurfaceWithFormat,
              (Uint32 flags, int width, int height, int depth, Uint32 format),
              (flags, width, height, depth, format))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_FreeSurface, (SDL_Surface* surface), (surface))
KAL_ON_DEMAND(g_sdl, -1, int, SDL_LockSurface, (SDL_Surface* surface), (surface))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_UnlockSurface, (SDL_Surface* surface), (surface))
KAL_ON_DEMAND(g_sdl, -1, int, SDL_UpperBlit,
              (SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect),
              (src, srcrect, dst, dstrect))
KAL_ON_DEMAND(g_sdl, -1, int, SDL_ConvertPixels,
              (int width, int height, Uint32 src_format, const void* src, int src_pitch,
               Uint32 dst_format, void* dst, int dst_pitch),
              (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch))
KAL_ON_DEMAND(g_sdl, 0, Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b),
              (format, r, g, b))
KAL_ON_DEMAND(g_sdl, 0, int, SDL_PollEvent, (SDL_Event* event), (event))
KAL_ON_DEMAND(g_sdl, 0, int, SDL_WaitEventTimeout, (SDL_Event* event, int timeout), (event, timeout))
KAL_ON_DEMAND(g_sdl, 0, Uint8, SDL_EventState, (Uint32 type, int state), (type, state))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_StartTextInput, (void), ())
KAL_ON_DEMAND(g_sdl, void(), void, SDL_SetWindowSize, (SDL_Window* window, int w, int h),
              (window, w, h))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_GetWindowSize, (SDL_Window* window, int* w, int* h),
              (window, w, h))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_SetWindowPosition, (SDL_Window* window, int x, int y),
              (window, x, y))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_GetWindowPosition, (SDL_Window* window, int* x, int* y),
              (window, x, y))
KAL_ON_DEMAND(g_sdl, void(), void, SDL_SetWindowBordered, (SDL_Window* window, SDL_bool bordered),
              (window, bordered))
KAL_ON_DEMAND(g_sdl, -1, int, SDL_GetWindowDisplayIndex, (SDL_Window* window), (window))
KAL_ON_DEMAND(g_sdl, -1, int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect),
              (displayIndex, rect))
KAL_ON_DEMAND(g_x11, nullptr, XErrorHandler, XSetErrorHandler, (XErrorHandler handler), (handler))
KAL_ON_DEMAND(g_x11, nullptr, XIOErrorHandler, XSetIOErrorHandler, (XIOErrorHandler handler),
              (handler))
KAL_ON_DEMAND(g_x11, None, Atom, XInternAtom, (Display* display, const char* name, Bool only_if_exists),
              (display, name, only_if_exists))
KAL_ON_DEMAND(g_x11, BadImplementation, int, XGetWindowProperty,
              (Display* display, Window w, Atom property, long long_offset, long long_length,
               Bool del, Atom req_type, Atom* actual_type, int* actual_format,
               unsigned long* nitems, unsigned long* bytes_after, unsigned char** prop),
              (display, w, property, long_offset, long_length, del, req_type, actual_type,
               actual_format, nitems, bytes_after, prop))
KAL_ON_DEMAND(g_x11, 0, Status, XGetWindowAttributes,
              (Display* display, Window w, XWindowAttributes* attributes), (display, w, attributes))
KAL_ON_DEMAND(g_x11, 0, int, XSync, (Display* display, Bool discard), (display, discard))
KAL_ON_DEMAND(g_x11, 0, int, XFree, (void* data), (data))
// clang-format on

// Without the library, SDL_Init has failed and this says why.
extern "C" const char* SDL_GetError(void) {
  static decltype(::SDL_GetError)* const function =
      find_function<decltype(::SDL_GetError)>(g_sdl, "SDL_GetError");
  if (function != nullptr) return function();
  return g_sdl.error.empty() ? "SDL is not available" : g_sdl.error.c_str();
}
