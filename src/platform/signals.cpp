#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>

#include "platform/host.h"

namespace signals {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_caught = 0;
int g_pipe[2] = {-1, -1};

// Only what is async-signal-safe: a flag, a write(), errno kept. A second
// signal before the program reached a place that looks (stuck outside any
// wait) gets the signal's default action, so two in a row always end it.
extern "C" void on_signal(int sig) {
  if (g_caught != 0) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_caught = sig;
  const int saved = errno;
  const char byte = 1;
  if (g_pipe[1] >= 0) static_cast<void>(::write(g_pipe[1], &byte, 1));
  errno = saved;
}

void make_pipe() {
  if (g_pipe[0] >= 0) return;
  int fds[2] = {-1, -1};
  if (::pipe(fds) != 0) return;  // the flag alone still works
  for (const int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  g_pipe[0] = fds[0];
  g_pipe[1] = fds[1];
}

}  // namespace

void install() {
  make_pipe();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (const int sig : kSignals) sigaddset(&action.sa_mask, sig);
  // No SA_RESTART: a blocking read returns EINTR and looks at the flag.
  action.sa_flags = 0;
  for (const int sig : kSignals) {
    struct sigaction before {};
    ::sigaction(sig, nullptr, &before);
    // A signal ignored by whoever started the program (nohup) stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

bool caught() { return g_caught != 0; }

int first_caught() { return g_caught; }

int wake_fd() { return g_pipe[0]; }

void check() {
  if (g_caught != 0) throw host::Shutdown{0};
}

Written write_beside(int fd, const char* bytes, std::size_t n) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kGrace{1000};
  std::size_t done = 0;
  Clock::time_point give_up{};
  while (done < n) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {g_pipe[0], POLLIN, 0}};
    nfds_t count = g_pipe[0] >= 0 ? 2 : 1;
    int timeout_ms = -1;
    if (g_caught != 0) {
      // The self-pipe stays readable from now on: wait on fd alone.
      const Clock::time_point now = Clock::now();
      if (give_up == Clock::time_point{}) give_up = now + kGrace;
      if (now >= give_up) return Written::GivenUp;
      count = 1;
      timeout_ms =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(give_up - now).count());
    }
    if (::poll(p, count, timeout_ms) < 0) {
      if (errno == EINTR) continue;
      return Written::Error;
    }
    // No room yet (a signal came, or the grace ran out): look again.
    if ((p[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) == 0) continue;
    // Room, or an error that the write reports.
    const ssize_t wrote = ::write(fd, bytes + done, std::min<std::size_t>(n - done, PIPE_BUF));
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno != EINTR && errno != EAGAIN) {
      return Written::Error;
    }
  }
  return Written::All;
}

void reset() {
  g_caught = 0;
  if (g_pipe[0] < 0) return;
  char drain[16];
  while (::read(g_pipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace signals
