// The trace of platform calls (KAL_TRACE). Each line is written where the
// operation is carried out; nothing is written when no trace was asked for.
// docs/platform.md lists every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// One line, formatted like printf; the line end is added.
void trace_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "HEAD TEXT": bytes 0x20..0x7E other than '\' stand for themselves, '\' is
// written "\\", every other byte "\xHH".
void trace_text(const char* head, const char* bytes, std::size_t n);
// "TAG HASH": HASH is the 64-bit FNV-1a of the 768 palette bytes.
void trace_palette(const char* tag, const std::uint8_t* palette768);

// Where the trace goes, the platform's own business: opened once at start
// from KAL_TRACE, flushed so that it is complete however the program ends
// short of a crash.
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
  // Flushes and closes the file. False when a write, the flush or the close
  // failed: the trace is not whole, and standard error has said so.
  bool close();
  // Where the lines go; nullptr when no trace was asked for, or once a
  // write has failed.
  std::FILE* file() const { return failed_ ? nullptr : file_; }

  // After each line: a write that failed (a full disk, an I/O error) is said
  // on standard error, one line naming the file and the reason, and ends
  // the program at once (host::Shutdown{2}), unless it is already ending.
  void check();
  // The program is ending: a failure from now on is said but throws nothing.
  void ending() { ending_ = true; }

 private:
  void report(int error);
  friend struct TraceStream;

  std::FILE* file_ = nullptr;
  // A trace on a pipe (or a socket): its file, and that
  // a write was given up because its reader took no more once the program
  // was asked to end.
  int stream_fd_ = -1;
  bool given_up_ = false;
  std::unique_ptr<char[]> buffer_;
  std::string path_;
  bool failed_ = false;
  bool ending_ = false;
};

// The same on the current session's trace.
bool open(const char* path, std::string& err);
bool is_open();
bool close();

}  // namespace trace
