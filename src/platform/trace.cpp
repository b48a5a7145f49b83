// The trace file: one line per platform call. Off is one branch per call; on,
// lines collect in a large buffer that is flushed at close and at exit, so
// the file is whole however the program ends short of a crash.
#include "platform/pc/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/trace_file.h"

namespace {

// Big enough that a whole viewing session rarely needs a write in between.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::size_t kPaletteBytes = 768;

std::FILE* g_file = nullptr;
char g_buffer[kBufferBytes];
bool g_atexit_registered = false;

void flush_at_exit() {
  if (g_file != nullptr) std::fflush(g_file);
}

std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (std::size_t i = 0; i < n; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

void put_escaped(const char* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\\') {
      std::fputs("\\\\", g_file);
    } else if (b >= 0x20 && b <= 0x7E) {
      std::fputc(b, g_file);
    } else {
      const char esc[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
      std::fwrite(esc, 1, sizeof esc, g_file);
    }
  }
}

}  // namespace

void trace_line(const char* fmt, ...) {
  if (g_file == nullptr) return;
  std::va_list args;
  va_start(args, fmt);
  std::vfprintf(g_file, fmt, args);
  va_end(args);
  std::fputc('\n', g_file);
}

void trace_text(const char* head, const char* bytes, std::size_t n) {
  if (g_file == nullptr) return;
  std::fputs(head, g_file);
  std::fputc(' ', g_file);
  put_escaped(bytes, n);
  std::fputc('\n', g_file);
}

void trace_palette(const char* tag, const std::uint8_t* palette768) {
  if (g_file == nullptr) return;
  std::fprintf(g_file, "%s %016llx\n", tag,
               static_cast<unsigned long long>(fnv1a(palette768, kPaletteBytes)));
}

namespace trace {

bool open(const char* path, std::string& err) {
  close();
  if (path == nullptr || *path == '\0') {
    err = "the trace file's path is empty";
    return false;
  }
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) {
    err = std::string("cannot write the trace file '") + path + "': " + std::strerror(errno);
    return false;
  }
  std::setvbuf(f, g_buffer, _IOFBF, sizeof g_buffer);
  g_file = f;
  if (!g_atexit_registered) {
    std::atexit(flush_at_exit);
    g_atexit_registered = true;
  }
  return true;
}

bool is_open() { return g_file != nullptr; }

void close() {
  if (g_file == nullptr) return;
  std::fflush(g_file);
  std::fclose(g_file);
  g_file = nullptr;
}

}  // namespace trace
