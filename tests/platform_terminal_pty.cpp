// The terminal backend's sixel pictures, on a terminal made for the test: a
// pseudo-terminal whose other end answers the viewer's questions as a
// terminal that draws sixel would, and reads the pictures it is sent back
// with another program's sixel decoder, to compare them with the headless
// snapshots pixel for pixel. And pseudo-terminals that stop reading, or go
// away, under the running program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sixel.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/kal_process.h"
#include "support/png_read.h"
#include "support/text.h"
#include "support/tmux.h"

namespace {

// In a forked child: the viewer on the cube, with `settings` and the
// caller's PATH, HOME and sanitizer options as its whole environment.
[[noreturn]] void ExecViewerOnCube(std::vector<std::string> settings) {
  for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(keep)) settings.push_back(std::string(keep) + "=" + v);
  }
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string binary = kaltest::KalBinary();
  std::string object = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
  char* argv[] = {binary.data(), object.data(), nullptr};
  execve(argv[0], argv, envp.data());
  _exit(127);
}

// The terminal's size: 100 x 40 cells of 10 x 20 pixels. The picture gets
// scale 3 (960 x 720 fits in 1000 x 780, above the last row), at cell 2, 1.
constexpr int kCols = 100;
constexpr int kRows = 40;
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kScale = 3;
constexpr int kPictureCol = 2;
constexpr int kPictureRow = 1;

class SixelTerminal {
 public:
  // `sixel`: the terminal says it draws sixel graphics.
  explicit SixelTerminal(const std::vector<std::pair<std::string, std::string>>& env,
                         bool sixel = true)
      : sixel_(sixel) {
    winsize ws{};
    ws.ws_col = kCols;
    ws.ws_row = kRows;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      std::vector<std::string> settings = {"TERM=xterm-256color"};
      for (const auto& [k, v] : env) settings.push_back(k + "=" + v);
      ExecViewerOnCube(settings);
    }
  }
  ~SixelTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads what the viewer sent for up to `ms`, answering its questions.
  void Read(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      out_.append(buf, static_cast<std::size_t>(n));
      Answer();
    }
  }
  // Reads until the viewer has been quiet for a while.
  void Drain() {
    for (std::size_t before = out_.size() + 1; before != out_.size();) {
      before = out_.size();
      Read(150);
    }
  }

  // Ctrl+C (unless it was typed already), and the viewer's end; its exit
  // status.
  int End(bool interrupt = true) {
    kill(pid_, SIGCONT);
    if (interrupt) Type("\x03");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      Read(20);  // a terminal that is not read would hold the viewer up
    }
    pid_ = -1;
    Drain();  // what it wrote last
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The viewer's end without reading what it writes meanwhile: its exit
  // status, or -1 when it did not end within 10 s. Then what it wrote.
  int WaitExitUnread() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    Drain();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Out() const { return out_; }
  pid_t Pid() const { return pid_; }
  void Type(const std::string& keys) {
    [[maybe_unused]] const ssize_t w = write(master_, keys.data(), keys.size());
  }

 private:
  void Answer() {
    if (!answered_cell_ && out_.find("\x1b[16t") != std::string::npos) {
      Type("\x1b[6;" + std::to_string(kCellHeight) + ";" + std::to_string(kCellWidth) + "t");
      answered_cell_ = true;
    }
    if (!answered_da_ && out_.find("\x1b[c") != std::string::npos) {
      // A VT220-class terminal, with sixel graphics (4) or without.
      Type(sixel_ ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
      answered_da_ = true;
    }
  }

  bool sixel_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string out_;
  bool answered_cell_ = false;
  bool answered_da_ = false;
};

struct Image {
  int col = 0;
  int row = 0;
  int height = 0;  // as the image declared it
  std::string bytes;
};

// The sixel images in the output, each with the cell it was put at.
std::vector<Image> Images(const std::string& out) {
  std::vector<Image> images;
  const std::regex placed("\x1b\\[(\\d+);(\\d+)H\x1bP");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), placed); it != std::sregex_iterator();
       ++it) {
    const std::size_t start = static_cast<std::size_t>(it->position(0) + it->length(0)) - 2;
    const std::size_t end = out.find("\x1b\\", start);
    if (end == std::string::npos) break;  // cut short: not drawn yet
    Image image;
    image.row = std::stoi((*it)[1]) - 1;
    image.col = std::stoi((*it)[2]) - 1;
    image.bytes = out.substr(start, end + 2 - start);
    std::smatch size;
    const std::regex raster("\"1;1;(\\d+);(\\d+)");
    if (std::regex_search(image.bytes, size, raster)) image.height = std::stoi(size[2]);
    images.push_back(std::move(image));
  }
  return images;
}

// What the terminal shows after the images, its pixels as 0x00RRGGBB.
std::vector<std::uint32_t> Paint(const std::vector<Image>& images) {
  const int width = kCols * kCellWidth;
  const int height = kRows * kCellHeight;
  std::vector<std::uint32_t> screen(static_cast<std::size_t>(width * height), 0xFF000000u);
  for (const Image& image : images) {
    std::string bytes = image.bytes;
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int w = 0;
    int h = 0;
    int colours = 0;
    if (!SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &pixels, &w, &h, &palette,
                                          &colours, nullptr))) {
      ADD_FAILURE() << "an image the decoder refuses";
      continue;
    }
    const int x0 = image.col * kCellWidth;
    const int y0 = image.row * kCellHeight;
    for (int y = 0; y < std::min(h, image.height) && y0 + y < height; ++y) {
      for (int x = 0; x < w && x0 + x < width; ++x) {
        const unsigned char* p = palette + 3 * pixels[y * w + x];
        screen[static_cast<std::size_t>((y0 + y) * width + x0 + x)] =
            static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
      }
    }
    std::free(pixels);
    std::free(palette);
  }
  return screen;
}

// "" when the painted screen shows the snapshot at the picture's place and
// scale (sixel colours are whole percents: within 3 of eight-bit colour).
std::string Compare(const std::vector<std::uint32_t>& screen, const std::string& png) {
  kaltest::Picture picture;
  if (!kaltest::ReadPng(png, picture) || picture.width != 320) return "no picture in " + png;
  const int width = kCols * kCellWidth;
  for (int y = 0; y < 240 * kScale; ++y) {
    for (int x = 0; x < 320 * kScale; ++x) {
      const std::uint32_t got = screen[static_cast<std::size_t>(
          (kPictureRow * kCellHeight + y) * width + kPictureCol * kCellWidth + x)];
      const std::uint32_t want = picture.at(x / kScale, y / kScale);
      for (int shift : {16, 8, 0}) {
        const int d =
            static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        if (got > 0xFFFFFF || std::abs(d) > 3) {
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " of " + png;
        }
      }
    }
  }
  return "";
}

TEST(TerminalSixel, SpinDrawnAsSixelMatchesTheSnapshots) {
  const std::string snapshots = kaltest::MakeTempDir("pty-snap");
  SixelTerminal t({{"KAL_VIDEO", "terminal"}, {"KAL_SNAPSHOTS", snapshots}});
  t.Read(1500);
  t.Type("x");
  // Into the spin, until it has sent a good run of pictures undisturbed.
  // Stopping and continuing it below makes it draw its screen anew, so
  // these are the ones that show what a frame sends: once the palette has
  // stopped changing, only the rows that changed.
  const auto is_partial = [](const Image& i) { return i.height < 240 * kScale; };
  std::vector<Image> undisturbed;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    t.Read(50);
    undisturbed = Images(t.Out());
    if (std::chrono::steady_clock::now() > until) break;
    if (std::distance(std::filesystem::directory_iterator(snapshots),
                      std::filesystem::directory_iterator{}) >= 40 &&
        std::count_if(undisturbed.begin(), undisturbed.end(), is_partial) >= 10) {
      break;
    }
  }
  // From the first picture of only some rows on, most are such.
  const auto first_partial = std::find_if(undisturbed.begin(), undisturbed.end(), is_partial);
  const auto partial = std::count_if(first_partial, undisturbed.end(), is_partial);
  EXPECT_GE(partial, 10) << "only what changed is sent";
  EXPECT_GT(partial, std::distance(first_partial, undisturbed.end()) / 2);
  // Stopped where it is, with all it sent read. Stopped in the middle of a
  // frame, the images show parts of two: then again, a little later.
  std::string result = "not compared";
  std::vector<Image> images;
  std::vector<std::uint32_t> screen;
  for (int attempt = 0; attempt < 15 && !result.empty(); ++attempt) {
    if (attempt > 0) {
      kill(t.Pid(), SIGCONT);
      t.Read(100 + 20 * attempt);
    }
    ASSERT_EQ(kill(t.Pid(), SIGSTOP), 0);
    t.Drain();
    images = Images(t.Out());
    screen = Paint(images);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(snapshots)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    // The last picture sent is that of the last flip, or of one some flips
    // before when the last frames were dropped (many on a loaded machine).
    result = "no snapshot";
    for (std::size_t back = 1; back <= 30 && back <= names.size() && !result.empty(); ++back) {
      result = Compare(screen, names[names.size() - back]);
    }
  }
  ASSERT_GE(images.size(), 10u) << "the spin as sixel images";
  for (const Image& image : images) {
    EXPECT_EQ(image.col, kPictureCol);
    EXPECT_GE(image.row, kPictureRow);
  }
  if (const char* dump = std::getenv("KAL_TEST_SIXEL_PPM")) {
    FILE* f = std::fopen(dump, "wb");
    std::fprintf(f, "P6 %d %d 255\n", kCols * kCellWidth, kRows * kCellHeight);
    for (const std::uint32_t p : screen) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                    static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
  }
  EXPECT_EQ(result, "");
  EXPECT_EQ(t.End(), 0);
  std::filesystem::remove_all(snapshots);
}

std::size_t Files(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                std::filesystem::directory_iterator{}));
}

// A terminal that takes nothing for a while (a slow link, a stopped
// terminal): the frames it cannot take are dropped, the spin keeps its time
// and Ctrl+C is answered at once.
TEST(TerminalSlow, FramesAreDroppedNotQueued) {
  const std::string snapshots = kaltest::MakeTempDir("pty-snap");
  SixelTerminal t(
      {{"KAL_VIDEO", "terminal"}, {"COLORTERM", "truecolor"}, {"KAL_SNAPSHOTS", snapshots}}, false);
  t.Read(1500);
  t.Type("a");
  // Well into the spin, read all the while: its pace with a terminal that
  // keeps up (on a loaded machine less than 60 flips a second).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Files(snapshots) < 30 && std::chrono::steady_clock::now() < until) t.Read(50);
  const std::size_t read_from = Files(snapshots);
  t.Read(1000);
  const std::size_t read_flips = Files(snapshots) - read_from;
  // Nothing read from here on: the terminal's buffer fills within a frame
  // or two, and the spin keeps its pace.
  const std::size_t before = Files(snapshots);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const std::size_t during = Files(snapshots) - before;
  EXPECT_GE(during, read_flips / 2) << "the flips go on (a blocked writer makes none)";
  EXPECT_GE(during, 5u);
  // Ctrl+C while the terminal still takes nothing: the spin ends at once.
  const std::size_t at_ctrl_c = Files(snapshots);
  t.Type("\x03");
  EXPECT_EQ(t.WaitExitUnread(), 0);
  EXPECT_LE(Files(snapshots), at_ctrl_c + 2) << "no more frames after Ctrl+C";
  // The terminal, read again, gets what gives it back.
  EXPECT_NE(t.Out().rfind("\x1b[?1049l"), std::string::npos);
  std::filesystem::remove_all(snapshots);
}

// Standard input one pseudo-terminal and standard output another, as when
// the program reads one terminal and draws on a second; either can go away
// while it runs.
class TwoTerminals {
 public:
  TwoTerminals() : dir_(kaltest::MakeTempDir("pty-two")) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    openpty(&in_master_, &in_slave_, nullptr, nullptr, &ws);
    openpty(&out_master_, &out_slave_, nullptr, nullptr, &ws);
    tcgetattr(in_slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(in_slave_, STDIN_FILENO);
      dup2(out_slave_, STDOUT_FILENO);
      // The program must not hold the other ends open itself.
      for (const int fd : {in_master_, in_slave_, out_master_, out_slave_}) close(fd);
      const int err = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, STDERR_FILENO);
      ExecViewerOnCube(
          {"TERM=xterm-256color", "KAL_VIDEO=terminal", "KAL_TRACE=" + dir_ + "/trace"});
    }
    close(out_slave_);
    out_slave_ = -1;
  }
  ~TwoTerminals() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {in_master_, in_slave_, out_master_}) {
      if (fd >= 0) close(fd);
    }
    std::filesystem::remove_all(dir_);
  }
  TwoTerminals(const TwoTerminals&) = delete;
  TwoTerminals& operator=(const TwoTerminals&) = delete;

  // Reads the output until it holds `text`; false after 10 s.
  bool WaitForOutput(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      Read(20);
    }
    return true;
  }
  void Type(const std::string& keys) {
    [[maybe_unused]] const ssize_t w = write(in_master_, keys.data(), keys.size());
  }
  // The input's terminal goes away: its other end is closed.
  void CloseInput() {
    close(in_slave_);
    in_slave_ = -1;
    close(in_master_);
    in_master_ = -1;
  }
  void CloseOutput() {
    close(out_master_);
    out_master_ = -1;
  }
  // The viewer's exit status; -1 when it did not end within 5 s.
  int WaitExit() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      Read(20);
    }
    pid_ = -1;
    Read(50);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The input terminal's modes now, against those before the viewer ran.
  bool ModesAsBefore() const {
    termios now{};
    tcgetattr(in_slave_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_lflag == before_.c_lflag && now.c_cflag == before_.c_cflag;
  }
  const std::string& Out() const { return out_; }
  std::string Err() const { return kaltest::ReadFile(dir_ + "/err"); }
  std::vector<std::string> Trace() const { return kaltest::ReadLines(dir_ + "/trace"); }

 private:
  void Read(int ms) {
    if (out_master_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    pollfd p{out_master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[65536];
    const ssize_t n = read(out_master_, buf, sizeof buf);
    if (n > 0) out_.append(buf, static_cast<std::size_t>(n));
  }

  std::string dir_;
  int in_master_ = -1;
  int in_slave_ = -1;
  int out_master_ = -1;
  int out_slave_ = -1;
  termios before_{};
  pid_t pid_ = -1;
  std::string out_;
};

// The input's end: at the menu the program ends as a closed window ends it;
// while an object spins nobody is left to end it, so it ends too. Either
// way the output terminal is given back.
class TerminalInputEnds : public testing::TestWithParam<bool> {};

TEST_P(TerminalInputEnds, EndsTheProgramAndGivesTheTerminalBack) {
  const bool spinning = GetParam();
  TwoTerminals t;
  ASSERT_TRUE(t.WaitForOutput("selection"));
  if (spinning) {
    t.Type("x");
    ASSERT_TRUE(t.WaitForOutput("\xe2\x96\x80"));
  }
  t.CloseInput();
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.Err(), "");
  const std::string leave = "\x1b[?1049l";
  ASSERT_GE(t.Out().size(), leave.size());
  EXPECT_EQ(t.Out().substr(t.Out().size() - leave.size()), leave) << "given back last";
  const std::vector<std::string> trace = t.Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Where, TerminalInputEnds, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WhileSpinning") : "AtTheMenu";
                         });

// A terminal that can no longer be written (its other end closed; not being
// the program's controlling terminal, it sends no SIGHUP): one line, status
// 1, and the keyboard's terminal back in its own modes.
TEST(TerminalOutputLost, OneLineStatusOneAndTheKeyboardGivenBack) {
  TwoTerminals t;
  ASSERT_TRUE(t.WaitForOutput("selection"));
  t.Type("x");
  ASSERT_TRUE(t.WaitForOutput("\xe2\x96\x80"));
  EXPECT_FALSE(t.ModesAsBefore()) << "raw while it runs";
  t.CloseOutput();
  EXPECT_EQ(t.WaitExit(), 1);
  EXPECT_EQ(t.Err(), "KAL_VIDEO=terminal: cannot write to the terminal (Input/output error)\n");
  EXPECT_TRUE(t.ModesAsBefore());
  const std::vector<std::string> trace = t.Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "exit 1");
}

}  // namespace

namespace {

// Standard input a terminal but standard output a file: refused with one
// line and status 2, before anything is sent or the terminal's modes
// touched.
TEST(TerminalSetting, RefusedWhenStandardOutputIsNotATerminal) {
  const std::string dir = kaltest::MakeTempDir("pty-notty");
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  tcgetattr(slave, &before);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(slave, STDIN_FILENO);
    const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const int fd : {master, slave, out, err}) close(fd);
    ExecViewerOnCube({"KAL_VIDEO=terminal", "KAL_TRACE=" + dir + "/trace"});
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(kaltest::ReadFile(dir + "/err"),
            "KAL_VIDEO=terminal: standard output is not a terminal; set KAL_VIDEO=headless to "
            "run without one\n");
  EXPECT_EQ(kaltest::ReadFile(dir + "/out"), "");
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(kaltest::ReadLines(dir + "/trace").back(), "exit 2");
  close(master);
  close(slave);
  std::filesystem::remove_all(dir);
}

}  // namespace
