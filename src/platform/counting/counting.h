// A backend that shows nothing and keeps count: the presents and page flips
// it saw, and keys that the program's own tests put in its queue. It is what
// an in-process test drives the emulated PC through when it wants to see
// what reached the backend, and the smallest complete backend there is.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/backend.h"

namespace counting {

std::unique_ptr<pc::Backend> make(const pc::BackendContext& context);

// What the current session's counting backend saw; all zero when the
// current session has another backend.
struct Counts {
  std::uint64_t opens = 0;
  std::uint64_t retraces = 0;
  std::uint64_t presents = 0;
  // Presents that found the screen changed since the one before.
  std::uint64_t changed_presents = 0;
  std::uint64_t page_flips = 0;
  std::uint64_t echoed_bytes = 0;
};
Counts counts();

// Bytes the keyboard reads once the queue reaches them (when no key script
// is the keyboard); a read with the queue empty is the end of the input.
// Nothing when the current session has another backend.
void push_keys(std::deque<std::uint8_t> bytes);

}  // namespace counting
