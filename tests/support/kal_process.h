// Runs the real kal binary with a set of environment variables and collects
// what it printed, its exit status and its trace.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kaltest {

struct KalRun {
  int status = -1;                 // exit status, or -1 when it did not exit normally
  bool timed_out = false;          // killed at the timeout
  std::string out;                 // standard output
  std::string err;                 // standard error
  std::vector<std::string> trace;  // lines of KAL_TRACE, when one was asked for
};

struct KalOptions {
  std::vector<std::string> args;                         // after the program name
  std::vector<std::pair<std::string, std::string>> env;  // added to a clean environment
  bool headless = true;                                  // sets KAL_VIDEO=headless
  bool with_trace = true;                                // sets KAL_TRACE to a temp file
  std::string snapshots;                                 // KAL_SNAPSHOTS when not empty
  int timeout_s = 60;
  std::string binary;  // another build of the viewer
  std::string cwd;     // the folder it runs in, when not the tests' own
  // Standard input: this text (empty: /dev/null), and, when stdin_stays_open,
  // a pipe that is never closed after it, as a user who types no more.
  std::string stdin_text;
  bool stdin_stays_open = false;
  // Standard output a pipe that is never read, as a reader that stopped
  // reading (`out` then stays empty).
  bool stdout_unread = false;
  // File descriptors closed in the child before the viewer starts (0, 1, 2).
  std::vector<int> closed_fds;
  // RLIMIT_FSIZE in bytes when set (SIGXFSZ ignored): a disk that is full
  // past that size.
  long file_size_limit = -1;
  // Sent `signal_delay_ms` after standard output first contains
  // `signal_when_out` (0: none), or, when `signal_when` is set, after it
  // first returns true (looked at about every 10 ms).
  int signal = 0;
  std::string signal_when_out;
  std::function<bool()> signal_when;
  int signal_delay_ms = 0;
};

KalRun RunKal(const KalOptions& options);

// The run ended by itself, in time, with `status` and nothing on standard
// error, its trace whole: one exit line, the last.
testing::AssertionResult EndedCleanly(const KalRun& run, int status = 0);

// A fresh empty directory under the system's temp directory.
std::string MakeTempDir(const std::string& tag);
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
// The names of what a directory holds, sorted.
std::vector<std::string> FileNames(const std::string& dir);

// The trace lines that start with `prefix` followed by a space or the end.
std::vector<std::string> LinesOf(const std::vector<std::string>& trace, const std::string& prefix);

// "out" lines decoded back to their bytes (the trace escapes them).
std::string Unescape(const std::string& text);

}  // namespace kaltest
