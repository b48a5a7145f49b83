// In-process helpers for the emulated PC's tests: a trace file opened for
// one test and read back (support/text.h has the line and hash helpers).
#pragma once

#include <string>
#include <vector>

#include "support/text.h"

namespace kaltest {

// Opens a fresh trace file for its lifetime; Lines() closes it and gives
// what was written.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<std::string> Lines();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kaltest
