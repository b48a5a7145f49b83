// Where the keyboard's bytes come from: the key script, or (without one) the
// backend's keys. The conio calls and line input read through here.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/keyscript.h"

namespace keyboard {

// A session's keyboard (pc::Session::keyboard).
struct Keyboard {
  // A key script is the keyboard (KAL_KEYS was set, even to nothing); else
  // the backend's keys are. A session no settings made has a script of no
  // keys.
  bool scripted = true;
  std::vector<keyscript::Keystroke> script;
  std::size_t next = 0;
  // Counts at the read of the keystroke before, for the script's waits.
  std::uint64_t base_flips = 0;
  std::uint64_t base_retraces = 0;
  // Bytes delivered but not yet read: the scan code of an extended key.
  std::deque<std::uint8_t> queue;
};

// The current session's keyboard becomes this script, from its first key.
void use_script(std::vector<keyscript::Keystroke> script);

// A byte can be read now without waiting.
bool ready();
// No key will ever come again: the script is used up (or, when the backend
// is the keyboard, its input has ended), nothing is queued.
bool used_up();
// The next byte, waiting for it when none is there (a scripted key held back
// by a wait is taken at once). Throws host::Shutdown{0} when the keys are
// used up.
std::uint8_t read();

}  // namespace keyboard
