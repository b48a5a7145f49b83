// The terminal the program runs in as the PC's screen and keyboard
// (KAL_VIDEO=terminal), for use over SSH and without a window system: the
// text screen as characters, the picture as half blocks or sixel graphics,
// the terminal's keys as the PC's.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace terminal {
std::unique_ptr<pc::Backend> make(const pc::BackendContext& context);
}  // namespace terminal
