// The keyboard as the PC's conio gave it, and the sources behind it.
#include "platform/keyboard.h"

#include "platform/console.h"
#include "platform/host.h"
#include "platform/pc/conio.h"
#include "platform/pc/trace.h"
#include "platform/session.h"
#include "platform/signals.h"
#include "platform/snapshot.h"

namespace keyboard {
namespace {

bool script_key_due(const Keyboard& k, const pc::Session& s, const keyscript::Keystroke& key) {
  return s.flips - k.base_flips >= key.wait_flips &&
         s.retraces - k.base_retraces >= key.wait_retraces;
}

std::uint8_t take_script_key(Keyboard& k, const pc::Session& s) {
  if (k.next == k.script.size()) throw host::Shutdown{0};
  const keyscript::Keystroke& key = k.script[k.next++];
  k.base_flips = s.flips;
  k.base_retraces = s.retraces;
  if (key.length == 2) k.queue.push_back(key.bytes[1]);
  return key.bytes[0];
}

}  // namespace

void use_script(std::vector<keyscript::Keystroke> script) {
  Keyboard& k = pc::current().keyboard;
  k = Keyboard{};
  k.script = std::move(script);
}

bool ready() {
  pc::Session& s = pc::current();
  Keyboard& k = s.keyboard;
  // A closed window ends the program whatever the keyboard is.
  s.backend->pump();
  signals::check();
  if (!k.queue.empty()) return true;
  if (!k.scripted) return s.backend->key_ready();
  return k.next < k.script.size() && script_key_due(k, s, k.script[k.next]);
}

bool used_up() {
  const pc::Session& s = pc::current();
  const Keyboard& k = s.keyboard;
  if (!k.queue.empty()) return false;
  return k.scripted ? k.next == k.script.size() : s.backend->keys_ended();
}

std::uint8_t read() {
  pc::Session& s = pc::current();
  Keyboard& k = s.keyboard;
  s.backend->pump();
  signals::check();
  if (!k.queue.empty()) {
    const std::uint8_t b = k.queue.front();
    k.queue.pop_front();
    return b;
  }
  // Nothing makes time pass while the program waits for a scripted key, so
  // one held back by a wait is given at once.
  if (k.scripted) return take_script_key(k, s);
  const int byte = s.backend->key_read();
  if (byte < 0) throw host::Shutdown{0};
  return static_cast<std::uint8_t>(byte);
}

}  // namespace keyboard

int kbhit() {
  const int waiting = keyboard::ready() ? 1 : 0;
  trace_line("key_waiting %d", waiting);
  // A spin waiting for a key that can never come, with nobody to end it
  // otherwise, ends as a closed window does.
  if (waiting == 0 && keyboard::used_up() && !pc::current().backend->has_user()) {
    throw host::Shutdown{0};
  }
  return waiting;
}

int getch() {
  const int c = keyboard::read();
  trace_line("getch %d", c);
  snapshots::take();
  return c;
}

int getche() {
  const std::uint8_t c = keyboard::read();
  const char echo = static_cast<char>(c);
  console::write(&echo, 1);
  trace_line("getche %d", c);
  snapshots::take();
  return c;
}
