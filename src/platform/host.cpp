// The emulated PC's ties to the machine it runs on: the settings read at
// start, the display's first use, the retrace and flip counts, the end.
#include "platform/host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/config.h"
#include "platform/pc/trace.h"
#include "platform/session.h"
#include "platform/snapshot.h"

namespace host {
namespace {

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
  // Whatever ran in this process before is over: this is a new PC.
  pc::end();
  config::Settings s;
  std::string err;
  if (!config::read(s, err)) refuse(err);
  pc::Session& session = pc::begin(std::make_unique<pc::Session>(s.video->make, !s.scripted_keys));
  if (s.scripted_keys) keyboard::use_script(std::move(s.keys));
  if (!s.trace_path.empty() && !session.trace.open(s.trace_path.c_str(), err)) {
    refuse("KAL_TRACE: " + err);
  }
  if (!s.snapshot_dir.empty() && !snapshots::prepare(s.snapshot_dir, err)) {
    refuse("KAL_SNAPSHOTS: " + err);
  }
  if (!s.window_snapshot_dir.empty() && !snapshots::prepare_window(s.window_snapshot_dir, err)) {
    refuse("KAL_WINDOW_SNAPSHOTS: " + err);
  }
}

void finish(int status) {
  trace_line("exit %d", status);
  pc::end();
  std::fflush(stdout);
}

void use_display() {
  pc::Session& s = pc::current();
  if (s.display) return;
  s.display = true;
  std::string err;
  if (!s.backend->open(err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    throw Shutdown{2};
  }
}

bool display_in_use() { return pc::current().display; }

void wait_retrace() {
  pc::Session& s = pc::current();
  ++s.retraces;
  s.backend->retrace();
  s.backend->present();
}

std::uint64_t retrace_count() { return pc::current().retraces; }

void page_flipped() {
  pc::Session& s = pc::current();
  ++s.flips;
  snapshots::take();
  s.backend->page_flipped();
}

std::uint64_t flip_count() { return pc::current().flips; }

}  // namespace host
