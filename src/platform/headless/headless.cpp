// Headless: the screen is shown nowhere but in snapshots, the console's text
// is copied to standard output, and standard input is the keyboard when no
// key script is, so that a pipe or a terminal can drive the program.
#include "platform/headless/headless.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"
#include "platform/vga.h"

namespace headless {
namespace {

constexpr int kNothing = -1;
constexpr int kEnter = 13;

class Headless final : public pc::Backend {
 public:
  explicit Headless(const pc::BackendContext& context)
      : screen_(context.screen), out_(context.stdout_text) {}

  bool open(std::string&) override { return true; }
  void retrace() override {}
  void present() override {}

  bool key_ready() override {
    if (ahead_ != kNothing) return true;
    if (ended_) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    ahead_ = read_byte();
    return ahead_ != kNothing;
  }

  int key_read() override {
    int byte = ahead_;
    ahead_ = kNothing;
    if (byte == kNothing && !ended_) byte = read_byte();
    // A terminal ends a line with a line feed; the keyboard's Enter is 13.
    return byte == '\n' ? kEnter : byte;
  }

  bool has_user() const override { return false; }
  bool keys_ended() const override { return ended_ && ahead_ == kNothing; }

  void echo(const char* bytes, std::size_t n) override {
    // The copy cannot clear a screen: a screen that was cleared since the
    // last text (the cursor is back at the top left) starts a new line there.
    if (n > 0 && screen_.cursor_row() == 0 && screen_.cursor_col() == 0 && !out_.at_line_start()) {
      out_.write("\n", 1);
    }
    out_.write(bytes, n);
  }

 private:
  int read_byte() {
    for (;;) {
      // Sleeps until a byte (or the end) is there, or a signal asks the
      // program to end.
      pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::wake_fd(), POLLIN, 0}};
      if (::poll(p, p[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
        ended_ = true;
        return kNothing;
      }
      signals::check();
      if (p[0].revents == 0) continue;
      unsigned char byte = 0;
      const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR) continue;
      ended_ = true;  // the end of the input, or an input that cannot be read
      return kNothing;
    }
  }

  const vga::Vga& screen_;
  pc::StdoutText& out_;
  int ahead_ = kNothing;  // a byte read by key_ready and not yet taken
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<pc::Backend> make(const pc::BackendContext& context) {
  return std::make_unique<Headless>(context);
}

}  // namespace headless
