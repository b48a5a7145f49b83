// Headless without a key script: the keyboard is standard input, so that a
// pipe or a terminal can drive the program.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"

namespace headless {
namespace {

constexpr int kNothing = -1;
int g_ahead = kNothing;  // a byte read by stdin_ready and not yet taken
bool g_ended = false;

int read_byte() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    g_ended = true;  // the end of the input, or an input that cannot be read
    return kNothing;
  }
}

}  // namespace

bool stdin_ready() {
  if (g_ahead != kNothing) return true;
  if (g_ended) return false;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  g_ahead = read_byte();
  return g_ahead != kNothing;
}

int stdin_read() {
  if (g_ahead != kNothing) {
    const int byte = g_ahead;
    g_ahead = kNothing;
    return byte;
  }
  if (g_ended) return kNothing;
  return read_byte();
}

void stdin_reset() {
  g_ahead = kNothing;
  g_ended = false;
}

}  // namespace headless
