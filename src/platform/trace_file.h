// Where the trace goes: opened once at start from KAL_TRACE, flushed so that
// it is complete however the program ends short of a crash.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace trace {

// A session's trace file (pc::Session::trace).
class Trace {
 public:
  Trace() = default;
  ~Trace() { close(); }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Creates (truncates) the file. False, with the reason in err, when it
  // cannot be written.
  bool open(const char* path, std::string& err);
  bool is_open() const { return file_ != nullptr; }
  void close();
  // Where the lines go; nullptr when no trace was asked for.
  std::FILE* file() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

// The same on the current session's trace.
bool open(const char* path, std::string& err);
bool is_open();
void close();

}  // namespace trace
