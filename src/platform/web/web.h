// The web backend (the browser build's own): the page's canvas is the
// screen, the keys typed on it the keyboard, the browser's frame callback
// the retrace clock. The browser's side of it is library.js.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/backend.h"

namespace web {

std::unique_ptr<pc::Backend> make(const pc::BackendContext& context);

// A picture of the screen (0x00RRGGBB pixels) for the page's receiver, which
// only the browser tests set. False when there is none.
bool hand_over_picture(const char* name, const std::uint32_t* rgb, int width, int height);

}  // namespace web
