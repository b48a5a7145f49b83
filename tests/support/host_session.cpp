/*
 * Lets a test run the host and replace its standard streams inside the test's own process.
 * HostSession makes a temp directory, sets the environment before it starts the host, and reads
 * the trace only after finishing it. The stream helpers redirect descriptors 0 and 1 and keep a
 * duplicate of the original to put back. Environment and descriptors belong to the whole process,
 * so helpers alive at the same time affect one another.
 */
#include "support/host_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/host.h"
#include "support/kal_process.h"
#include "support/text.h"

namespace kaltest {

// Unsetting matters as much as setting: a value left by an earlier test would otherwise linger.
void SetHostEnvironment(const HostSettings& s, const std::string& trace_path) {
  ::setenv("KAL_VIDEO", s.video.c_str(), 1);
  if (s.scripted) {
    ::setenv("KAL_KEYS", s.keys.c_str(), 1);
  } else {
    ::unsetenv("KAL_KEYS");
  }
  if (s.traced) {
    ::setenv("KAL_TRACE", trace_path.c_str(), 1);
  } else {
    ::unsetenv("KAL_TRACE");
  }
  if (s.snapshots.empty()) {
    ::unsetenv("KAL_SNAPSHOTS");
  } else {
    ::setenv("KAL_SNAPSHOTS", s.snapshots.c_str(), 1);
  }
}

HostSession::HostSession(const HostSettings& settings)
    : dir_(MakeTempDir("host")), trace_path_(dir_ + "/trace.txt") {
  SetHostEnvironment(settings, trace_path_);
  host::start();
}

HostSession::~HostSession() {
  if (!finished_) host::finish(0);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> HostSession::Finish(int status) {
  host::finish(status);
  finished_ = true;
  return ReadLines(trace_path_);
}

StdoutCapture::StdoutCapture() {
  // Text buffered earlier must go to the old output, not into the capture file.
  std::fflush(stdout);
  path_ = MakeTempDir("stdout") + "/out.txt";
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  saved_ = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
}

StdoutCapture::~StdoutCapture() {
  Take();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
}

// The flush has to come while descriptor 1 still points at the file. Setting saved_ to -1 marks
// the output as given back, so later calls, the destructor's included, only read the file again.
std::string StdoutCapture::Take() {
  if (saved_ >= 0) {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  return ReadFile(path_);
}

StdinFeed::StdinFeed(const std::string& text) {
  int fds[2] = {-1, -1};
  // On failure saved_ stays -1 and the destructor leaves standard input alone.
  if (::pipe(fds) != 0) return;
  // Small enough for the pipe's buffer, so the write never waits.
  const ssize_t written = ::write(fds[1], text.data(), text.size());
  static_cast<void>(written);
  ::close(fds[1]);
  saved_ = ::dup(STDIN_FILENO);
  ::dup2(fds[0], STDIN_FILENO);
  ::close(fds[0]);
}

StdinFeed::~StdinFeed() {
  if (saved_ < 0) return;
  ::dup2(saved_, STDIN_FILENO);
  ::close(saved_);
}

// Exceptions of other types pass through to the caller.
int EndingStatus(const std::function<void()>& call) {
  try {
    call();
  } catch (const host::Shutdown& shutdown) {
    return shutdown.status;
  }
  return -1;
}

std::vector<std::string> WithWord(const std::vector<std::string>& lines, const std::string& word) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line == word || line.rfind(word + " ", 0) == 0) found.push_back(line);
  }
  return found;
}

}  // namespace kaltest
