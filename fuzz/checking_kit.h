// A stand-in for the graphics kit and the console, for the harnesses of the
// core: each kit call is checked against what the frame may hand the kit (on
// the page, on the hidden page) and a call that breaks that stops the run as
// a crash; the console's text is kept for the harness to look at.
#pragma once

#include <string>

namespace checking_kit {

// Both pages empty, the second one hidden, no console text, no counts.
void reset();

// Everything con_printf was asked to print since the last reset.
const std::string& console_text();

// Triangles drawn since the last reset.
long triangles();

// Stops the run with the message: what libFuzzer reports as a crash.
[[noreturn]] void fail(const char* what);

}  // namespace checking_kit
