// The emulated PC's ties to the machine it runs on: the settings read at
// start, the display's first use, the retrace and flip counts, the end.
#include "platform/host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/config.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pc/trace.h"
#include "platform/snapshot.h"
#include "platform/trace_file.h"
#include "platform/vga.h"

namespace host {
namespace {

struct State {
  // Until start has read the settings the host shows nothing: no window.
  bool started = false;
  config::Settings settings;
  bool display = false;
  std::uint64_t retraces = 0;
  std::uint64_t flips = 0;
};

State g_state;

// A setting that cannot be used ends the program before anything is drawn.
[[noreturn]] void refuse(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  if (trace::is_open()) {
    trace_line("exit 2");
    trace::close();
  }
  std::exit(2);
}

}  // namespace

void start() {
  // A reader of standard output that goes away (a pipe into head) must not
  // end the program before its trace is complete.
  std::signal(SIGPIPE, SIG_IGN);
  g_state = State{};
  std::string err;
  if (!config::read(g_state.settings, err)) refuse(err);
  const config::Settings& s = g_state.settings;
  if (!s.trace_path.empty() && !trace::open(s.trace_path.c_str(), err)) {
    refuse("KAL_TRACE: " + err);
  }
  if (!s.snapshot_dir.empty() && !snapshots::prepare(s.snapshot_dir, err)) {
    refuse("KAL_SNAPSHOTS: " + err);
  }
  if (!s.window_snapshot_dir.empty() && !snapshots::prepare_window(s.window_snapshot_dir, err)) {
    refuse("KAL_WINDOW_SNAPSHOTS: " + err);
  }
  vga::power_on();
  g_state.started = true;

  keyboard::Source source = keyboard::Source::Script;
  if (!s.scripted_keys) {
    source = s.video == config::Video::Window ? keyboard::Source::Window : keyboard::Source::Stdin;
  }
  keyboard::use(source, s.keys);
}

void finish(int status) {
  trace_line("exit %d", status);
  window::close();
  trace::close();
  std::fflush(stdout);
  keyboard::reset();
  console::reset();
  snapshots::reset();
  headless::stdin_reset();
  g_state = State{};
}

void use_display() {
  if (g_state.display) return;
  g_state.display = true;
  if (headless()) return;
  std::string err;
  if (!window::open(err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    throw Shutdown{2};
  }
}

bool display_in_use() { return g_state.display; }

bool headless() { return !g_state.started || g_state.settings.video == config::Video::Headless; }

void wait_retrace() {
  ++g_state.retraces;
  if (window::is_open()) window::retrace();
}

std::uint64_t retrace_count() { return g_state.retraces; }

void page_flipped() {
  ++g_state.flips;
  snapshot();
}

std::uint64_t flip_count() { return g_state.flips; }

}  // namespace host
