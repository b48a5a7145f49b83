// Runs the real kal binary with a set of environment variables and collects
// what it printed, its exit status and its trace.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kaltest {

struct KalRun {
  int status = -1;                 // exit status, or -1 when it did not exit normally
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
};

KalRun RunKal(const KalOptions& options);

// A fresh empty directory under the system's temp directory.
std::string MakeTempDir(const std::string& tag);
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

// The trace lines that start with `prefix` followed by a space or the end.
std::vector<std::string> LinesOf(const std::vector<std::string>& trace, const std::string& prefix);

// "out" lines decoded back to their bytes (the trace escapes them).
std::string Unescape(const std::string& text);

}  // namespace kaltest
