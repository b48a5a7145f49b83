// The trace file: one line per platform call. Off is one branch per call; on,
// lines collect in a large buffer that is flushed at close and at exit, so
// the file is whole however the program ends short of a crash.
#include "platform/pc/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/quote.h"
#include "platform/session.h"
#include "platform/signals.h"

namespace {

// Big enough that a whole viewing session rarely needs a write in between.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::size_t kPaletteBytes = 768;

bool g_atexit_registered = false;

// The program ended by exit() without finishing (a refusal): what the
// buffer holds still reaches the file.
void flush_at_exit() {
  if (pc::running()) {
    if (std::FILE* f = pc::current().trace.file(); f != nullptr) std::fflush(f);
  }
}

std::FILE* file() { return pc::current().trace.file(); }

std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (std::size_t i = 0; i < n; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

void put_escaped(std::FILE* f, const char* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\\') {
      std::fputs("\\\\", f);
    } else if (b >= 0x20 && b <= 0x7E) {
      std::fputc(b, f);
    } else {
      const char esc[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
      std::fwrite(esc, 1, sizeof esc, f);
    }
  }
}

}  // namespace

void trace_line(const char* fmt, ...) {
  std::FILE* f = file();
  if (f == nullptr) return;
  std::va_list args;
  va_start(args, fmt);
  std::vfprintf(f, fmt, args);
  va_end(args);
  std::fputc('\n', f);
  pc::current().trace.check();
}

void trace_text(const char* head, const char* bytes, std::size_t n) {
  std::FILE* f = file();
  if (f == nullptr) return;
  std::fputs(head, f);
  std::fputc(' ', f);
  put_escaped(f, bytes, n);
  std::fputc('\n', f);
  pc::current().trace.check();
}

void trace_palette(const char* tag, const std::uint8_t* palette768) {
  std::FILE* f = file();
  if (f == nullptr) return;
  std::fprintf(f, "%s %016llx\n", tag,
               static_cast<unsigned long long>(fnv1a(palette768, kPaletteBytes)));
  pc::current().trace.check();
}

namespace trace {

// The trace on a pipe (or a socket): written beside the signals' pipe, so
// that a reader that stopped reading cannot hold off a signal's ending
// (signals::write_beside); when it gives up, the trace is not whole.
struct TraceStream {
  static ssize_t write(void* cookie, const char* bytes, std::size_t n) {
    Trace& t = *static_cast<Trace*>(cookie);
    const signals::Written w =
        t.given_up_ ? signals::Written::GivenUp : signals::write_beside(t.stream_fd_, bytes, n);
    if (w == signals::Written::All) return static_cast<ssize_t>(n);
    if (w == signals::Written::GivenUp) {
      t.given_up_ = true;
      errno = EINTR;
    }
    return -1;
  }

  static int close(void* cookie) {
    Trace& t = *static_cast<Trace*>(cookie);
    const int closed = ::close(t.stream_fd_);
    t.stream_fd_ = -1;
    return closed;
  }
};

bool Trace::open(const char* path, std::string& err) {
  close();
  if (path == nullptr || *path == '\0') {
    err = "the trace file's path is empty";
    return false;
  }
  // As fopen(path, "w") opens it.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  struct stat st {};
  std::FILE* f = nullptr;
  given_up_ = false;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    stream_fd_ = fd;
    f = ::fopencookie(
        this, "w", cookie_io_functions_t{nullptr, TraceStream::write, nullptr, TraceStream::close});
    if (f == nullptr) {
      ::close(fd);
      stream_fd_ = -1;
    }
  } else if (fd >= 0) {
    f = ::fdopen(fd, "w");
    if (f == nullptr) ::close(fd);
  }
  if (f == nullptr) {
    err = "cannot write the trace file '" + quote::shown(path) + "': " + std::strerror(errno);
    return false;
  }
  // Left uninitialised, as the buffer is only ever written before it is read.
  if (buffer_ == nullptr) buffer_.reset(new char[kBufferBytes]);
  std::setvbuf(f, buffer_.get(), _IOFBF, kBufferBytes);
  file_ = f;
  path_ = path;
  failed_ = false;
  ending_ = false;
  if (!g_atexit_registered) {
    std::atexit(flush_at_exit);
    g_atexit_registered = true;
  }
  return true;
}

void Trace::report(int error) {
  failed_ = true;
  std::fprintf(stderr, "KAL_TRACE: cannot write the trace file '%s': %s\n",
               quote::shown(path_).c_str(),
               given_up_ ? "its reader took no more before the program ended"
                         : std::strerror(error != 0 ? error : EIO));
}

void Trace::check() {
  if (file_ == nullptr || failed_ || std::ferror(file_) == 0) return;
  report(errno);
  if (!ending_) throw host::Shutdown{2};
}

bool Trace::close() {
  if (file_ == nullptr) return true;
  bool whole = !failed_;
  errno = 0;
  if (std::fflush(file_) != 0 && whole) {
    report(errno);
    whole = false;
  }
  errno = 0;
  if (std::fclose(file_) != 0 && whole) {
    report(errno);
    whole = false;
  }
  file_ = nullptr;
  return whole;
}

bool open(const char* path, std::string& err) { return pc::current().trace.open(path, err); }

bool is_open() { return pc::current().trace.is_open(); }

bool close() { return pc::current().trace.close(); }

}  // namespace trace
