// The table of backends: the KAL_VIDEO value and what makes that backend.
// A new backend is its folder under src/platform/ and one row here.
#include <array>

#include "platform/backend.h"
#include "platform/counting/counting.h"
#include "platform/headless/headless.h"
#if KAL_WEB
#include "platform/web/web.h"
#else
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"
#endif

namespace pc {
namespace {

// The browser build has the page's canvas in place of the window and the
// terminal.
#if KAL_WEB
constexpr std::array kBackends = {
    BackendEntry{"web", web::make},
    BackendEntry{"headless", headless::make},
    BackendEntry{"counting", counting::make, false},
};
#else
constexpr std::array kBackends = {
    BackendEntry{"window", window::make},
    BackendEntry{"headless", headless::make},
    BackendEntry{"terminal", terminal::make},
    BackendEntry{"counting", counting::make, false},
};
#endif

}  // namespace

std::span<const BackendEntry> backends() { return kBackends; }

const BackendEntry* find_backend(const std::string& name) {
  for (const BackendEntry& entry : kBackends) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace pc
