/*
 * Runs the viewer in a pane of a private tmux server and reads the terminal back as text or
 * coloured cells. The constructor builds a shell script that starts the viewer and leaves files in
 * dir_: its process id, the terminal modes, the exit status and, with job control, a stop marker.
 * The waiting methods poll for those files or for screen content, and Continue answers the stop
 * marker with a file the script waits for. The tmux commands go through Tmux, which names the
 * socket in dir_.
 */
#include "support/tmux.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/kal_process.h"

#ifndef KAL_BINARY
#define KAL_BINARY ""
#endif

namespace kaltest {
namespace {

// Makes one literal shell word. A quote inside closes the string, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Runs a command without a shell and returns its standard output.
std::string Run(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[65536];
  // Reads to end of file before waiting; a child blocked on a full pipe would otherwise never
  // exit.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::string KalBinary() { return KAL_BINARY; }

// Walks the capture once. The colours are running state that carries over from cell to cell and
// row to row until a sequence changes them.
TermScreen ParseCapture(const std::string& capture, int cols) {
  TermScreen screen;
  long fg = -1;
  long bg = -1;
  std::vector<TermCell> row;
  for (std::size_t i = 0; i < capture.size();) {
    const auto b = static_cast<unsigned char>(capture[i]);
    if (b == '\n') {
      // Brings each row to exactly cols cells: missing ones become blanks in the current
      // background, surplus ones are cut.
      row.resize(static_cast<std::size_t>(cols), TermCell{" ", -1, bg});
      screen.push_back(row);
      row.clear();
      ++i;
      continue;
    }
    if (b == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      // Looks for the final byte of the sequence, 0x40 to 0x7e. Only those ending in m change
      // colours; others are skipped whole.
      std::size_t j = i + 2;
      while (j < capture.size() && (capture[j] < 0x40 || capture[j] > 0x7e)) ++j;
      if (j < capture.size() && capture[j] == 'm') {
        std::vector<long> p;
        std::string num;
        // Reaching j flushes the last number, and an empty field counts as 0, so ESC[m resets just
        // as ESC[0m does.
        for (std::size_t k = i + 2; k <= j; ++k) {
          if (k == j || capture[k] == ';') {
            p.push_back(num.empty() ? 0 : std::stol(num));
            num.clear();
          } else {
            num += capture[k];
          }
        }
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) {
            fg = bg = -1;
          } else if (p[k] == 39) {
            fg = -1;
          } else if (p[k] == 49) {
            bg = -1;
          } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() + 0 && p[k + 1] == 2) {
            (p[k] == 38 ? fg : bg) = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
            // 38;2;255;128;0 gives 0xFF8000. Without this step the trailing 0 would be taken for a
            // reset.
            k += 4;
          } else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            // A palette entry: kept as 0x1000000 | entry.
            (p[k] == 38 ? fg : bg) = 0x1000000 | p[k + 2];
            // 38;5;196 gives 0x10000C4, which lies above every 24-bit colour and so cannot be
            // mistaken for one.
            k += 2;
          }
        }
      }
      i = j + 1;
      continue;
    }
    // The lead byte tells the UTF-8 length: 0xE2 starts a three-byte character, kept together in
    // one cell.
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    row.push_back(TermCell{capture.substr(i, len), fg, bg});
    i += len;
  }
  if (!row.empty()) {
    row.resize(static_cast<std::size_t>(cols), TermCell{" ", -1, bg});
    screen.push_back(row);
  }
  return screen;
}

TmuxKal::TmuxKal(int cols, int rows, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env, bool job_control)
    : dir_(MakeTempDir("tmux")), socket_(dir_ + "/socket"), cols_(cols) {
  std::string command = "env -i";
  for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(keep)) command += " " + Quote(std::string(keep) + "=" + v);
  }
  command += " TERM=tmux-256color";
  for (const auto& [k, v] : env) command += " " + Quote(k + "=" + v);
  command += " " + Quote(KAL_BINARY);
  for (const std::string& a : args) command += " " + Quote(a);
  // The viewer is exec'd by a shell that wrote its process id first; the
  // outer shell keeps the pane alive after it to show what it left behind.
  const std::string d = Quote(dir_);
  std::string script = "stty -g > " + d + "/before; echo shell-before; ";
  // Gives the viewer a process group of its own, so the shell can see it stop and bring it back
  // with fg.
  if (job_control) script += "set -m; ";
  // The inner sh expands $$ because the text is quoted, and exec keeps that process id through env
  // to the viewer, so the pid file names the viewer itself.
  script += "sh -c " + Quote("echo $$ > " + dir_ + "/pid; exec " + command) + "; st=$?; ";
  if (job_control) {
    // 148 and 147: stopped by SIGTSTP or SIGSTOP. The shell's own modes
    // come back as an interactive shell's would (a viewer stopped by SIGSTOP
    // could not give them back); fg keeps the modes it found for afterwards.
    script += "if [ $st = 148 ] || [ $st = 147 ]; then stty \"$(cat " + d + "/before)\"; touch " +
              d + "/stopped; while [ ! -e " + d +
              "/go ]; do sleep 0.01; done; fg > /dev/null; st=$?; fi; ";
  }
  // The status is renamed into place after the modes are saved: WaitExit never sees a half-written
  // file, and ModesAfter can be read as soon as it returns.
  script += "echo $st > " + d + "/status.tmp; stty -g > " + d + "/after; mv " + d + "/status.tmp " +
            d + "/status; echo shell-after; exec sleep 600";
  const std::string shell = job_control ? "bash --norc --noprofile -c " + Quote(script) : script;
  // The /dev/null configuration keeps a user's own tmux settings out of the test.
  Tmux({"-f", "/dev/null", "new-session", "-d", "-s", "kal", "-x", std::to_string(cols), "-y",
        std::to_string(rows), shell});
  // The pane keeps the size given even though no client is attached.
  Tmux({"set-option", "-g", "window-size", "manual"});
}

TmuxKal::~TmuxKal() {
  // The server must end before the directory that holds its socket is removed.
  Tmux({"kill-server"});
  std::filesystem::remove_all(dir_);
}

std::string TmuxKal::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

void TmuxKal::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "kal"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

// With -l the text is literal: "Enter" types five letters and does not press the key.
void TmuxKal::Type(const std::string& text) { Tmux({"send-keys", "-t", "kal", "-l", text}); }

void TmuxKal::Resize(int cols, int rows) {
  // Screen pads and cuts rows to this width, so it has to follow the terminal.
  cols_ = cols;
  Tmux({"resize-window", "-t", "kal", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string TmuxKal::Capture(bool colours) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "kal"};
  if (colours) args.push_back("-e");
  return Tmux(args);
}

TermScreen TmuxKal::Screen() { return ParseCapture(Capture(true), cols_); }

// Blank rows stay in the result as empty strings, so an index still matches the row on the screen.
std::vector<std::string> TmuxKal::Rows() {
  std::vector<std::string> rows;
  std::string text = Capture(false);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

std::string TmuxKal::Pane(const std::string& format) {
  return Trimmed(Tmux({"display-message", "-p", "-t", "kal", format}));
}

bool TmuxKal::WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready,
                      std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The screen is checked before the clock, so even a zero timeout gets one look.
    if (ready(Rows())) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool TmuxKal::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  // The text must lie within a single row; a match broken by a line wrap is not found.
  return WaitFor(
      [&text](const std::vector<std::string>& rows) {
        for (const std::string& r : rows) {
          if (r.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

int TmuxKal::Pid() {
  const std::string text = Trimmed(ReadFile(dir_ + "/pid"));
  return text.empty() ? 0 : std::atoi(text.c_str());
}

int TmuxKal::WaitExit(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(dir_ + "/status")) {
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // This is the shell's $?, so a viewer killed by a signal shows 128 plus its number, such as 137
  // for SIGKILL.
  return std::atoi(ReadFile(dir_ + "/status").c_str());
}

// The script touches this marker only after it has put the shell's modes back, so ModesNow then
// reads those.
bool TmuxKal::WaitStopped(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(dir_ + "/stopped")) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Only the existence of the file counts.
void TmuxKal::Continue() { WriteFile(dir_ + "/go", ""); }

std::string TmuxKal::ModesBefore() { return Trimmed(ReadFile(dir_ + "/before")); }
std::string TmuxKal::ModesAfter() { return Trimmed(ReadFile(dir_ + "/after")); }

std::string TmuxKal::ModesNow() { return Trimmed(Run({"stty", "-F", Pane("#{pane_tty}"), "-g"})); }

}  // namespace kaltest
