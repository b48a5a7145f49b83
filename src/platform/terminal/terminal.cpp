// The terminal backend: the screen drawn at the retrace clock of the mode
// (sleeping, as in the window), only what changed sent, in one write a frame;
// a frame the terminal cannot take now is dropped, never queued, so the spin
// keeps its time and keys answer at once. Keys and signals are handled
// wherever the program waits.
#include "platform/terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "platform/host.h"
#include "platform/signals.h"
#include "platform/terminal/cells.h"
#include "platform/terminal/colour.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/painter.h"
#include "platform/terminal/sixel.h"
#include "platform/terminal/tty.h"
#include "platform/vga.h"
#include "platform/window/window.h"

namespace terminal {
namespace {

// The cell size in pixels first (a sixel picture must know it), then the
// device attributes: terminals answer in order, so the second answer says
// the first has come if it ever will.
constexpr char kQuestions[] = "\x1b[16t\x1b[c";
// A terminal that says nothing in this time is taken to have no sixel.
constexpr std::chrono::milliseconds kAnswerWait{200};

class Terminal final : public pc::Backend {
 public:
  explicit Terminal(const pc::BackendContext& context)
      : screen_(context.screen), keyboard_(context.keyboard) {}

  ~Terminal() override {
    // A frame still on its way is dropped; giving the terminal back ends
    // any sequence it cut short.
    if (opened_) tty::close();
  }

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool open(std::string& err) override {
    if (!tty::open(err)) return false;
    opened_ = true;
    depth_ = depth_from_environment();
    deadline_ = Clock::now();
    ask_capabilities();
    return true;
  }

  void retrace() override {
    const Clock::duration period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / screen_.refresh_hz();
    const Clock::time_point wake = window::next_tick(deadline_, Clock::now(), period);
    do {
      wait_once(wake);
    } while (Clock::now() < wake);
  }

  void present() override { show(); }

  void pump() override {
    if (!opened_) return;
    wait_once(Clock::now());
  }

  bool key_ready() override {
    if (!opened_) host::use_display();
    return !keys_.empty();
  }

  // A terminal whose input has ended (its other end hung up while the
  // program ignores SIGHUP, or input from another terminal that went away)
  // has nobody left to end a spin.
  bool has_user() const override { return !input_ended_; }
  bool keys_ended() const override { return input_ended_ && keys_.empty(); }

  int key_read() override {
    if (!opened_) host::use_display();
    while (keys_.empty()) {
      if (input_ended_) return -1;
      // What the program wrote before it began to wait must be seen.
      show();
      wait_once(std::nullopt);
    }
    const std::uint8_t b = keys_.front();
    keys_.pop_front();
    return b;
  }

 private:
  struct SixelPlace {
    int scale = 0;
    int col = 0;
    int row = 0;
    int cell_height = 0;
    bool operator==(const SixelPlace&) const = default;
  };

  // Waits until `until` (none: as long as it takes) for a key, a signal, or
  // the terminal taking the rest of a frame, and handles what came.
  void wait_once(std::optional<Clock::time_point> until) {
    pollfd fds[4];
    nfds_t n = 0;
    const int input = input_ended_ ? -1 : tty::input_fd();
    fds[n++] = pollfd{input, POLLIN, 0};
    fds[n++] = pollfd{tty::wake_fd(), POLLIN, 0};
    fds[n++] = pollfd{signals::wake_fd(), POLLIN, 0};
    const bool writing = pending_at_ < pending_.size();
    if (writing) fds[n++] = pollfd{tty::output_fd(), POLLOUT, 0};

    std::optional<Clock::time_point> wake = until;
    if (const auto d = decoder_.deadline(); d && (!wake || *d < *wake)) wake = d;
    // A frame on its way is looked at now and then even when the terminal
    // never says it can take more.
    if (writing && (!wake || *wake > Clock::now() + std::chrono::milliseconds(50))) {
      wake = Clock::now() + std::chrono::milliseconds(50);
    }
    int timeout_ms = -1;
    if (wake) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    const int ready = ::poll(fds, n, timeout_ms);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_input();
    handle_signals();
    decoder_.expire(Clock::now(), inputs_);
    take_inputs();
    if (writing) flush_pending();
  }

  void read_input() {
    char buffer[4096];
    const ssize_t got = ::read(tty::input_fd(), buffer, sizeof buffer);
    if (got > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), Clock::now(), inputs_);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      input_ended_ = true;  // the terminal hung up
    }
  }

  void take_inputs() {
    for (Input& in : inputs_) {
      switch (in.kind) {
        case Input::Kind::Key:
          // With a key script the terminal's keys are read only for Ctrl+C
          // and Ctrl+Z.
          if (keyboard_) keys_.push_back(in.byte);
          break;
        case Input::Kind::Interrupt: inputs_.clear(); throw host::Shutdown{0};
        case Input::Kind::Suspend: suspend(); break;
        case Input::Kind::Attributes:
          answered_ = true;
          sixel_ = attributes_say_sixel(in.params);
          break;
        case Input::Kind::CellSize:
          if (in.params.size() == 2 && in.params[0] > 0 && in.params[1] > 0) {
            cell_height_ = in.params[0];
            cell_width_ = in.params[1];
          }
          break;
      }
    }
    inputs_.clear();
  }

  void handle_signals() {
    signals::check();
    const tty::Signals s = tty::take_signals();
    if (s.suspend) suspend();
    if (s.resumed) {
      tty::resume();
      forget_screen();
    }
    if (s.resized) forget_screen();
  }

  void suspend() {
    pending_.clear();
    pending_at_ = 0;
    tty::suspend();
    forget_screen();
    deadline_ = Clock::now();
    show();
  }

  void forget_screen() {
    painter_.forget();
    sixel_shown_ = false;
    force_ = true;
  }

  void ask_capabilities() {
    pending_ = kQuestions;
    pending_at_ = 0;
    flush_pending();
    const Clock::time_point until = Clock::now() + kAnswerWait;
    while (!answered_ && Clock::now() < until) wait_once(until);
  }

  // Sends what is left of the frame on its way, as far as the terminal takes
  // it now; false when the terminal cannot be written any more.
  bool flush_pending() {
    while (pending_at_ < pending_.size()) {
      const long w = tty::write_some(pending_.data() + pending_at_, pending_.size() - pending_at_);
      if (w < 0) {
        lost_terminal();
        return false;
      }
      if (w == 0) return true;
      pending_at_ += static_cast<std::size_t>(w);
    }
    pending_.clear();
    pending_at_ = 0;
    return true;
  }

  [[noreturn]] void lost_terminal() {
    const int why = errno;
    pending_.clear();
    pending_at_ = 0;
    std::fprintf(stderr, "KAL_VIDEO=terminal: cannot write to the terminal (%s)\n",
                 std::strerror(why));
    throw host::Shutdown{1};
  }

  void show() {
    if (!opened_) return;
    flush_pending();
    // The terminal is still taking the last frame: this one is dropped, and
    // the next is drawn from what the terminal will then show.
    if (pending_at_ < pending_.size()) {
      force_ = true;
      return;
    }
    const tty::Size size = tty::size();
    const bool resized = size.cols != shown_cols_ || size.rows != shown_rows_;
    if (!force_ && !resized && screen_.generation() == shown_generation_) return;
    if (resized) forget_screen();
    frame_.clear();
    if (screen_.mode() == vga::Mode::Text) {
      text_frame(size);
    } else if (const std::optional<SixelPlace> place = sixel_place(size)) {
      sixel_frame(*place);
    } else {
      picture_frame(size);
    }
    shown_generation_ = screen_.generation();
    shown_cols_ = size.cols;
    shown_rows_ = size.rows;
    force_ = false;
    if (frame_.empty()) return;
    pending_.swap(frame_);
    pending_at_ = 0;
    flush_pending();
  }

  void leave_sixel() {
    if (!sixel_shown_) return;
    // Clearing the screen also takes the sixel picture away.
    painter_.forget();
    sixel_shown_ = false;
  }

  void text_frame(const tty::Size& size) {
    leave_sixel();
    grid_.resize(size.cols, size.rows);
    const vga::Colours dac = screen_.dac_colours();
    text_cells(screen_.text_cells(), dac, depth_, grid_);
    const TextLayout at = text_layout(size.cols, size.rows);
    Cursor cursor{true, at.col + screen_.cursor_col(), at.row + screen_.cursor_row()};
    const bool small = size.cols < vga::kTextCols || size.rows < vga::kTextRows;
    if (cursor.col >= size.cols || cursor.row >= size.rows - (small ? 1 : 0)) {
      cursor.visible = false;
    }
    painter_.frame(grid_, cursor, frame_);
  }

  void picture_frame(const tty::Size& size) {
    leave_sixel();
    grid_.resize(size.cols, size.rows);
    picture_cells(screen_.visible_page(), vga::kScreenWidth, vga::kScreenHeight,
                  screen_.dac_colours(), picture_layout(size.cols, size.rows), depth_, grid_);
    painter_.frame(grid_, Cursor{}, frame_);
  }

  // Where a sixel picture goes at a whole-number scale: above the last row
  // (a picture that reaches it makes some terminals scroll), centred, on
  // cell boundaries. None without sixel or when not even scale 1 fits.
  std::optional<SixelPlace> sixel_place(const tty::Size& size) const {
    if (!sixel_) return std::nullopt;
    int cw = cell_width_;
    int ch = cell_height_;
    if ((cw <= 0 || ch <= 0) && size.width_px > 0 && size.height_px > 0) {
      cw = size.width_px / size.cols;
      ch = size.height_px / size.rows;
    }
    if (cw <= 0 || ch <= 0) return std::nullopt;
    const int width_px = size.cols * cw;
    const int height_px = (size.rows - 1) * ch;
    const int scale = std::min(width_px / vga::kScreenWidth, height_px / vga::kScreenHeight);
    if (scale < 1) return std::nullopt;
    SixelPlace p;
    p.scale = scale;
    p.col = (width_px - vga::kScreenWidth * scale) / 2 / cw;
    p.row = (height_px - vga::kScreenHeight * scale) / 2 / ch;
    p.cell_height = ch;
    return p;
  }

  void sixel_frame(const SixelPlace& place) {
    const std::uint8_t* page = screen_.visible_page();
    const vga::Colours dac = screen_.dac_colours();
    const std::size_t bytes = static_cast<std::size_t>(vga::kScreenWidth) * vga::kScreenHeight;
    const bool whole = !sixel_shown_ || !(place == sixel_at_) || dac != sixel_dac_;
    if (!sixel_shown_ || !(place == sixel_at_)) {
      frame_ += "\x1b[?25l\x1b[0m\x1b[2J";
      painter_.forget();
    }
    // The rows of the picture that changed, as runs of whole cell rows.
    const int picture_rows =
        (vga::kScreenHeight * place.scale + place.cell_height - 1) / place.cell_height;
    std::vector<bool> changed(static_cast<std::size_t>(picture_rows), whole);
    if (!whole) {
      for (int y = 0; y < vga::kScreenHeight; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * vga::kScreenWidth;
        if (std::memcmp(page + at, sixel_pixels_.data() + at, vga::kScreenWidth) == 0) continue;
        const int first = y * place.scale / place.cell_height;
        const int last = ((y + 1) * place.scale - 1) / place.cell_height;
        for (int r = first; r <= last; ++r) changed[static_cast<std::size_t>(r)] = true;
      }
    }
    for (int r = 0; r < picture_rows;) {
      if (!changed[static_cast<std::size_t>(r)]) {
        ++r;
        continue;
      }
      int end = r;
      while (end < picture_rows && changed[static_cast<std::size_t>(end)]) ++end;
      frame_ += "\x1b[";
      frame_ += std::to_string(place.row + r + 1);
      frame_ += ';';
      frame_ += std::to_string(place.col + 1);
      frame_ += 'H';
      sixel_image(page, vga::kScreenWidth, vga::kScreenHeight, dac, place.scale,
                  r * place.cell_height, end * place.cell_height, frame_);
      r = end;
    }
    sixel_pixels_.assign(page, page + bytes);
    sixel_dac_ = dac;
    sixel_at_ = place;
    sixel_shown_ = true;
  }

  vga::Vga& screen_;
  const bool keyboard_;
  bool opened_ = false;
  Depth depth_ = Depth::Palette256;
  Clock::time_point deadline_{};

  KeyDecoder decoder_;
  std::vector<Input> inputs_;
  std::deque<std::uint8_t> keys_;
  bool input_ended_ = false;

  bool answered_ = false;
  bool sixel_ = false;
  int cell_width_ = 0;
  int cell_height_ = 0;

  Painter painter_;
  Grid grid_;
  std::string frame_;
  std::string pending_;  // the frame on its way to the terminal
  std::size_t pending_at_ = 0;
  bool force_ = true;
  std::uint64_t shown_generation_ = 0;
  int shown_cols_ = 0;
  int shown_rows_ = 0;

  bool sixel_shown_ = false;
  SixelPlace sixel_at_;
  std::vector<std::uint8_t> sixel_pixels_;
  vga::Colours sixel_dac_{};
};

}  // namespace

std::unique_ptr<pc::Backend> make(const pc::BackendContext& context) {
  return std::make_unique<Terminal>(context);
}

}  // namespace terminal
