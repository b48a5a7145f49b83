// In-process helpers for the host's tests: the platform started with a set
// of KAL_* settings and finished again, and standard input and output taken
// over for the length of a test.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kaltest {

struct HostSettings {
  std::string video = "headless";  // KAL_VIDEO
  bool scripted = true;            // KAL_KEYS set to `keys`, else unset
  std::string keys;
  bool traced = true;     // KAL_TRACE to a temp file
  std::string snapshots;  // KAL_SNAPSHOTS when not empty
};

// Sets the KAL_* variables (unsetting the others) and starts the host; the
// destructor finishes it if the test did not.
class HostSession {
 public:
  explicit HostSession(const HostSettings& settings);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // host::finish(status), then the trace's lines.
  std::vector<std::string> Finish(int status = 0);
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string trace_path_;
  bool finished_ = false;
};

// Only the variables that a setting gives; the rest unset.
void SetHostEnvironment(const HostSettings& settings, const std::string& trace_path);

// Standard output (file descriptor 1) goes to a file while this lives.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // What was written so far; standard output is given back.
  std::string Take();

 private:
  int saved_ = -1;
  std::string path_;
};

// Standard input (file descriptor 0) reads `text` and then ends.
class StdinFeed {
 public:
  explicit StdinFeed(const std::string& text);
  ~StdinFeed();
  StdinFeed(const StdinFeed&) = delete;
  StdinFeed& operator=(const StdinFeed&) = delete;

 private:
  int saved_ = -1;
};

// The status with which `call` ends the program (the host::Shutdown a
// platform call throws for it); -1 when it returns instead.
int EndingStatus(const std::function<void()>& call);

// The lines whose first word is `word`.
std::vector<std::string> WithWord(const std::vector<std::string>& lines, const std::string& word);

}  // namespace kaltest
