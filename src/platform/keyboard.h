// Where the keyboard's bytes come from: the key script, the window's keys,
// or (headless without a script) standard input. The conio calls and line
// input read through here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/keyscript.h"

namespace keyboard {

enum class Source { Script, Window, Stdin };

void use(Source source, std::vector<keyscript::Keystroke> script);
// Back to no keys at all, as before start.
void reset();

// A key from the window; dropped unless the window is the keyboard.
void push_window_key(std::uint8_t byte);

// A byte can be read now without waiting.
bool ready();
// The next byte, waiting for it when none is there (a scripted key held back
// by a wait is taken at once). Throws host::Shutdown{0} when the keys are
// used up.
std::uint8_t read();

}  // namespace keyboard
