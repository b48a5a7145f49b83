// In-process helpers for the emulated PC's tests: a trace file opened for
// one test and read back, an independent FNV-1a for palette hashes, and the
// headless setting that must be in place before the platform starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kaltest {

// KAL_VIDEO=headless, so no window opens and retraces cost no time.
void UseHeadless();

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

// The lines of a file; a last line without its line end is marked so that a
// cut-off file cannot pass for a whole one.
std::vector<std::string> ReadLines(const std::string& path);

// 64-bit FNV-1a as 16 lower-case hex digits.
std::string Fnv1aHex(const std::uint8_t* bytes, std::size_t n);

}  // namespace kaltest
