// The current session of the emulated PC, made and ended as a whole.
#include "platform/session.h"

#include <utility>

#include "platform/headless/headless.h"

namespace pc {
namespace detail {

Session* g_current = nullptr;

Session& power_on() { return begin(std::make_unique<Session>(headless::make, false)); }

}  // namespace detail

Session::Session(const BackendMaker& make, bool backend_is_keyboard, DisplaySettings settings)
    : display_settings(std::move(settings)),
      backend(make(BackendContext{vga, stdout_text, backend_is_keyboard, display_settings})) {
  keyboard.scripted = !backend_is_keyboard;
}

Session::~Session() {
  // Reset by hand because members are destroyed only after this body has run: left to that, the
  // backend would go after the trace had been closed.
  backend.reset();
  trace.close();
}

Session& begin(std::unique_ptr<Session> next) {
  end();
  detail::g_current = next.release();
  detail::g_current->pages.publish();
  return *detail::g_current;
}

void end() {
  const Session* ending = detail::g_current;
  // Cleared before the delete, so running() is already false while the destructor runs and
  // g_current never points at a half-destroyed session.
  detail::g_current = nullptr;
  delete ending;
}

bool running() { return detail::g_current != nullptr; }

}  // namespace pc
