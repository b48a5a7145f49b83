// Taking the terminal over and giving it back. What the signal handlers do
// is kept to flags and a byte down a pipe, apart from a crash, where the
// terminal is given back from the handler with async-signal-safe calls only
// (tcsetattr, write, dup2) before the crash goes on as it would have.
#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace terminal::tty {
namespace {

// The alternate screen (the shell's screen comes back as it was), no line
// wrap (a cell in the last column must not scroll the screen), the cursor
// hidden until a frame shows it, as a blinking underline like the VGA's.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[3 q";
// CAN first: it ends any escape sequence left half-written by a frame that
// was cut short (its rest is dropped), so the rest is read as it is meant.
constexpr char kLeave[] = "\x18\x1b[0m\x1b[?2026l\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

// SIGINT, SIGTERM and SIGHUP are the platform's own (signals.h), for every
// backend.
constexpr std::array<int, 3> kHandled = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::array<int, 5> kFatal = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct State {
  bool open = false;
  bool taken = false;  // raw mode and the alternate screen are in force
  termios saved{};
  termios raw{};
  int out = -1;        // the terminal, opened again without blocking
  int out_flags = -1;  // standard output's flags when it had to be used itself
  int wake[2] = {-1, -1};
  int stderr_saved = -1;
  std::FILE* stderr_held = nullptr;
  struct sigaction old_handled[kHandled.size()]{};
  struct sigaction old_fatal[kFatal.size()]{};
};

State g;
bool g_exit_hook = false;

volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_resumed = 0;
volatile std::sig_atomic_t g_resized = 0;

void clear_flags() {
  g_suspend = 0;
  g_resumed = 0;
  g_resized = 0;
}

void write_all_now(int fd, const char* bytes, std::size_t n) {
  // Async-signal-safe: used from the crash handler too. A terminal that
  // takes nothing for long is given up on.
  int idle = 0;
  while (n > 0 && idle < 50) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w > 0) {
      bytes += w;
      n -= static_cast<std::size_t>(w);
      idle = 0;
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
      ++idle;
    } else {
      return;
    }
  }
}

// Standard error comes back to the terminal and gets what was held.
void release_stderr() {
  if (g.stderr_saved < 0) return;
  ::dup2(g.stderr_saved, STDERR_FILENO);
  ::close(g.stderr_saved);
  g.stderr_saved = -1;
  if (g.stderr_held == nullptr) return;
  const int held = ::fileno(g.stderr_held);
  char buffer[512];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(held, buffer, sizeof buffer, at);
    if (n <= 0) break;
    write_all_now(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

void give_back() {
  if (!g.taken) return;
  g.taken = false;
  // What the terminal has not taken yet is of no use now, and would hold up
  // the bytes that give it back: dropped.
  ::tcflush(g.out, TCOFLUSH);
  write_all_now(g.out, kLeave, sizeof kLeave - 1);
  // Keys typed and not read are not for the shell.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g.saved);
}

bool take() {
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &g.raw) != 0) return false;
  g.taken = true;
  write_all_now(g.out, kEnter, sizeof kEnter - 1);
  return true;
}

void poke() {
  if (g.wake[1] < 0) return;
  const char b = 1;
  const int saved = errno;
  [[maybe_unused]] const ssize_t w = ::write(g.wake[1], &b, 1);
  errno = saved;
}

void on_signal(int sig) {
  switch (sig) {
    case SIGTSTP: g_suspend = 1; break;
    case SIGCONT: g_resumed = 1; break;
    default: g_resized = 1; break;
  }
  poke();
}

void on_fatal(int sig, siginfo_t* info, void*) {
  give_back();
  release_stderr();
  for (std::size_t i = 0; i < kFatal.size(); ++i) {
    if (kFatal[i] == sig) ::sigaction(sig, &g.old_fatal[i], nullptr);
  }
  // A fault of the program's own happens again on return, now to the handler
  // that was there before (a sanitizer's report, or the core dump); a
  // signal sent from outside is raised again.
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT) ::raise(sig);
}

void install_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // Slow calls are cut short so the program looks at the flags at once.
  sa.sa_flags = 0;
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    ::sigaction(kHandled[i], &sa, &g.old_handled[i]);
  }
  struct sigaction fatal {};
  fatal.sa_sigaction = on_fatal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (std::size_t i = 0; i < kFatal.size(); ++i) ::sigaction(kFatal[i], &fatal, &g.old_fatal[i]);
}

void restore_handlers() {
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    ::sigaction(kHandled[i], &g.old_handled[i], nullptr);
  }
  for (std::size_t i = 0; i < kFatal.size(); ++i) ::sigaction(kFatal[i], &g.old_fatal[i], nullptr);
}

// Output without blocking, on an open file of its own where it can be had,
// so that the shell's standard output is never left non-blocking.
bool open_output() {
  char name[256];
  if (::ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
    g.out = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (g.out >= 0) return true;
  g.out = ::dup(STDOUT_FILENO);
  if (g.out < 0) return false;
  g.out_flags = ::fcntl(g.out, F_GETFL);
  if (g.out_flags >= 0) ::fcntl(g.out, F_SETFL, g.out_flags | O_NONBLOCK);
  return true;
}

// While the alternate screen is up, what goes to standard error (on the
// same terminal) would vanish with it: it is held and shown afterwards.
void hold_stderr() {
  if (::isatty(STDERR_FILENO) == 0) return;
  std::fflush(stderr);
  g.stderr_held = std::tmpfile();
  if (g.stderr_held == nullptr) return;
  g.stderr_saved = ::dup(STDERR_FILENO);
  if (g.stderr_saved >= 0) ::dup2(::fileno(g.stderr_held), STDERR_FILENO);
}

void close_at_exit() { close(); }

}  // namespace

bool open(std::string& err) {
  if (g.open) return true;
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
    err = std::string("KAL_VIDEO=terminal: standard ") +
          (::isatty(STDIN_FILENO) == 0 ? "input" : "output") +
          " is not a terminal; set KAL_VIDEO=headless to run without one";
    return false;
  }
  if (::tcgetattr(STDIN_FILENO, &g.saved) != 0 || !open_output() ||
      ::pipe2(g.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    err = std::string("KAL_VIDEO=terminal: cannot set up the terminal (") + std::strerror(errno) +
          ")";
    close();
    return false;
  }
  g.raw = g.saved;
  g.raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  g.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // No ISIG: Ctrl+C and Ctrl+Z arrive as keys and end or suspend the program
  // from where it is, cleanly.
  g.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  g.raw.c_cflag |= CS8;
  g.raw.c_cc[VMIN] = 1;
  g.raw.c_cc[VTIME] = 0;
  clear_flags();
  g.open = true;
  install_handlers();
  if (!g_exit_hook) {
    std::atexit(close_at_exit);
    g_exit_hook = true;
  }
  if (!take()) {
    err = std::string("KAL_VIDEO=terminal: cannot set up the terminal (") + std::strerror(errno) +
          ")";
    close();
    return false;
  }
  hold_stderr();
  return true;
}

bool is_open() { return g.open; }

void close() {
  if (g.out >= 0) give_back();
  if (g.open) restore_handlers();
  release_stderr();
  if (g.stderr_held != nullptr) std::fclose(g.stderr_held);
  if (g.out >= 0) {
    if (g.out_flags >= 0) ::fcntl(g.out, F_SETFL, g.out_flags);
    ::close(g.out);
  }
  for (int& fd : g.wake) {
    if (fd >= 0) ::close(fd);
  }
  g = State{};
}

Size size() {
  Size s;
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    s.cols = ws.ws_col;
    s.rows = ws.ws_row;
    s.width_px = ws.ws_xpixel;
    s.height_px = ws.ws_ypixel;
  }
  return s;
}

long write_some(const char* bytes, std::size_t n) {
  for (;;) {
    const ssize_t w = ::write(g.out, bytes, n);
    if (w >= 0) return static_cast<long>(w);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

bool wait_writable(int timeout_ms) {
  pollfd p{g.out, POLLOUT, 0};
  return ::poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLOUT) != 0;
}

int input_fd() { return STDIN_FILENO; }
int wake_fd() { return g.wake[0]; }
int output_fd() { return g.out; }

Signals take_signals() {
  if (g.wake[0] >= 0) {
    char drain[64];
    while (::read(g.wake[0], drain, sizeof drain) > 0) {
    }
  }
  Signals s;
  s.suspend = g_suspend != 0;
  s.resumed = g_resumed != 0;
  s.resized = g_resized != 0;
  clear_flags();
  return s;
}

void suspend() {
  if (!g.open) return;
  give_back();
  release_stderr();
  if (g.stderr_held != nullptr) std::fclose(g.stderr_held);
  g.stderr_held = nullptr;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &dfl, &ours);
  ::raise(SIGTSTP);  // stops here until continued
  ::sigaction(SIGTSTP, &ours, nullptr);
  g_suspend = 0;
  take();
  hold_stderr();
}

void resume() {
  if (!g.open) return;
  // The shell may have put its own modes back while the program was stopped.
  take();
}

}  // namespace terminal::tty
