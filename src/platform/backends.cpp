// The table of backends: the KAL_VIDEO value and what makes that backend.
// A new backend is its folder under src/platform/ and one row here.
#include <array>

#include "platform/backend.h"
#include "platform/counting/counting.h"
#include "platform/headless/headless.h"
#include "platform/terminal/terminal.h"
#if KAL_WEB
#include "platform/web/web.h"
#else
#include "platform/window/window.h"
#endif

namespace pc {
namespace {

constexpr std::array kBackends = {
// The browser build has the page's canvas in place of a window.
#if KAL_WEB
    BackendEntry{"web", web::make},
#else
    BackendEntry{"window", window::make},
#endif
    BackendEntry{"headless", headless::make},
    BackendEntry{"terminal", terminal::make},
    BackendEntry{"counting", counting::make, false},
};

}  // namespace

std::span<const BackendEntry> backends() { return kBackends; }

const BackendEntry* find_backend(const std::string& name) {
  for (const BackendEntry& entry : kBackends) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace pc
