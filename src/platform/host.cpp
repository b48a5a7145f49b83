// The emulated PC's ties to the machine it runs on: the settings read at
// start, the display's first use, the retrace and flip counts, the end.
#include "platform/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/config.h"
#include "platform/pc/trace.h"
#include "platform/quote.h"
#include "platform/session.h"
#include "platform/signals.h"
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

// Standard input, output or error closed by whoever started the program is
// opened on /dev/null, so that no file opened later takes its number (the
// console's copy would land in the trace).
void open_missing_standard_files() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// The trace would be written over the object file (the same file by any
// path: a link, another name for a directory).
bool same_file(const std::string& trace_path, const char* object_file) {
  struct stat trace {};
  struct stat object {};
  if (object_file == nullptr || ::stat(trace_path.c_str(), &trace) != 0 ||
      ::stat(object_file, &object) != 0) {
    return false;
  }
  return trace.st_dev == object.st_dev && trace.st_ino == object.st_ino;
}

}  // namespace

void start(const char* object_file) {
  open_missing_standard_files();
  // A reader of standard output that goes away (a pipe into head) must not
  // end the program before its trace is complete.
  std::signal(SIGPIPE, SIG_IGN);
  signals::install();
  signals::reset();
  // Whatever ran in this process before is over: this is a new PC.
  pc::end();
  config::Settings s;
  std::string err;
  if (!config::read(s, err)) refuse(err);
  s.display.object_file = object_file != nullptr ? object_file : "";
  pc::Session& session =
      pc::begin(std::make_unique<pc::Session>(s.video->make, !s.scripted_keys, s.display));
  if (s.scripted_keys) keyboard::use_script(std::move(s.keys));
  if (!s.trace_path.empty() && same_file(s.trace_path, object_file)) {
    refuse("KAL_TRACE: '" + quote::shown(s.trace_path) + "' is the object file '" +
           quote::shown(object_file) + "'; the trace would overwrite it");
  }
  if (!s.trace_path.empty() && !session.trace.open(s.trace_path.c_str(), err)) {
    refuse("KAL_TRACE: " + err);
  }
  if (!s.snapshot_dir.empty() && !snapshots::prepare(s.snapshot_dir, err)) {
    refuse("KAL_SNAPSHOTS: " + err);
  }
  if (!s.window_snapshot_dir.empty() && !snapshots::prepare_window(s.window_snapshot_dir, err)) {
    refuse("KAL_WINDOW_SNAPSHOTS: " + err);
  }
  if (!s.display.screenshot_dir.empty() &&
      !snapshots::check_screenshot_dir(s.display.screenshot_dir, err)) {
    refuse("KAL_SCREENSHOTS: " + err);
  }
}

int finish(int status) {
  pc::Session& s = pc::current();
  s.trace.ending();
  trace_line("exit %d", status);
  s.backend.reset();
  const bool whole = s.trace.close();
  pc::end();
  std::fflush(stdout);
  return whole ? status : 2;
}

void abandon(int status, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  pc::Session& s = pc::current();
  s.trace.ending();
  trace_line("exit %d", status);
  const bool whole = s.trace.close();
  std::fflush(stdout);
  std::_Exit(whole ? status : 2);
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
  signals::check();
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
