// The keyboard as the PC's conio gave it, and the sources behind it.
#include "platform/keyboard.h"

#include <deque>

#include "platform/backend.h"
#include "platform/host.h"
#include "platform/pc/conio.h"
#include "platform/pc/trace.h"

namespace keyboard {
namespace {

struct State {
  Source source = Source::Script;
  std::vector<keyscript::Keystroke> script;
  std::size_t next = 0;
  // Counts at the read of the keystroke before, for the script's waits.
  std::uint64_t base_flips = 0;
  std::uint64_t base_retraces = 0;
  // Bytes delivered but not yet read: the scan code of an extended key, or
  // the window's keys.
  std::deque<std::uint8_t> queue;
};

State g_state;

bool script_key_due(const keyscript::Keystroke& key) {
  return host::flip_count() - g_state.base_flips >= key.wait_flips &&
         host::retrace_count() - g_state.base_retraces >= key.wait_retraces;
}

std::uint8_t take_script_key() {
  if (g_state.next == g_state.script.size()) throw host::Shutdown{0};
  const keyscript::Keystroke& key = g_state.script[g_state.next++];
  g_state.base_flips = host::flip_count();
  g_state.base_retraces = host::retrace_count();
  if (key.length == 2) g_state.queue.push_back(key.bytes[1]);
  return key.bytes[0];
}

// The window's keys need the window, and a closed window ends the program
// whatever the keyboard is.
void pump_window() {
  if (g_state.source == Source::Window && !window::is_open()) host::use_display();
  window::pump();
}

std::uint8_t pop() {
  const std::uint8_t b = g_state.queue.front();
  g_state.queue.pop_front();
  return b;
}

// A terminal ends a line with a line feed; the keyboard's Enter is 13.
std::uint8_t from_stdin(int byte) { return byte == '\n' ? 13 : static_cast<std::uint8_t>(byte); }

}  // namespace

void use(Source source, std::vector<keyscript::Keystroke> script) {
  reset();
  g_state.source = source;
  g_state.script = std::move(script);
}

void reset() { g_state = State{}; }

void push_window_key(std::uint8_t byte) {
  if (g_state.source == Source::Window) g_state.queue.push_back(byte);
}

bool ready() {
  pump_window();
  if (!g_state.queue.empty()) return true;
  switch (g_state.source) {
    case Source::Script:
      return g_state.next < g_state.script.size() && script_key_due(g_state.script[g_state.next]);
    case Source::Window: return false;
    case Source::Stdin: return headless::stdin_ready();
  }
  return false;
}

std::uint8_t read() {
  for (;;) {
    pump_window();
    if (!g_state.queue.empty()) return pop();
    switch (g_state.source) {
      case Source::Script:
        // Nothing makes time pass while the program waits here, so a held
        // back key is given at once.
        return take_script_key();
      case Source::Window: window::wait_for_input(); break;
      case Source::Stdin: {
        const int byte = headless::stdin_read();
        if (byte < 0) throw host::Shutdown{0};
        return from_stdin(byte);
      }
    }
  }
}

}  // namespace keyboard

int kbhit() {
  const int waiting = keyboard::ready() ? 1 : 0;
  trace_line("key_waiting %d", waiting);
  return waiting;
}

int getch() {
  const int c = keyboard::read();
  trace_line("getch %d", c);
  host::snapshot();
  return c;
}

int getche() {
  const std::uint8_t c = keyboard::read();
  const char echo = static_cast<char>(c);
  host::console_write(&echo, 1);
  trace_line("getche %d", c);
  host::snapshot();
  return c;
}
