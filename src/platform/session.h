// One session of the emulated PC: everything the PC holds, from power-on to
// the end of the program, in one value. host::start makes a new one (a new
// session is a power-on PC, nothing is carried over), host::finish ends it.
// The flat calls the viewer makes (the kit's x_*, the conio calls, the DAC
// and status ports, the console's formatted input) work on the current one.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pc/trace.h"
#include "platform/snapshot.h"
#include "platform/vga.h"

namespace pc {

// The kit's two pages, as byte offsets in video memory. The viewer reads
// them through the kit's own variables VisiblePageOffs and HiddenPageOffs,
// which show the current session's (modex.cpp).
struct Pages {
  std::uint16_t visible = 0;
  std::uint16_t hidden = 0;
  // Makes these the ones the kit's variables show.
  void publish() const;
};

// The latches behind the DAC and input status ports (ports.cpp).
struct Ports {
  std::uint8_t read_index = 0;
  int read_component = 0;
  std::uint8_t write_index = 0;
  int write_component = 0;
  std::uint8_t latch[3] = {0, 0, 0};
  // The retrace as the status port shows it: `in_retrace` when the last
  // read reported a retrace, `display_seen` once a read has seen the display
  // active since then.
  bool in_retrace = false;
  bool display_seen = false;
};

class Session {
 public:
  // A PC at power-on, shown by the backend `make` makes. Without a key
  // script (`backend_is_keyboard`) the backend's keys are the keyboard.
  // host::start makes one from the settings; a tool that drives the PC
  // itself can begin() one of its own.
  Session(const BackendMaker& make, bool backend_is_keyboard, DisplaySettings settings = {});
  // Closes the backend, then the trace.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Each part is worked on by the file it is named for.
  vga::Vga vga;
  Ports ports;
  Pages pages;
  keyboard::Keyboard keyboard;
  console::Console console;
  StdoutText stdout_text;
  trace::Trace trace;
  snapshots::Snapshots snapshots;
  std::uint64_t retraces = 0;
  std::uint64_t flips = 0;
  // The display has been used: console text goes to the text screen.
  bool display = false;
  // Before the backend, which is made with it.
  DisplaySettings display_settings;
  std::unique_ptr<Backend> backend;
};

namespace detail {
extern Session* g_current;
Session& power_on();
}  // namespace detail

// The current session. Before host::start and after host::finish, the
// first use powers on one that no settings configured: headless, no
// trace, no snapshots, and a keyboard with no keys.
inline Session& current() {
  return detail::g_current != nullptr ? *detail::g_current : detail::power_on();
}
// Ends the current session, if any, and makes `next` the current one.
Session& begin(std::unique_ptr<Session> next);
// Ends the current session, if any.
void end();
// A session is current (without powering one on).
bool running();

}  // namespace pc
