// A real terminal for the tests: the viewer run in a detached tmux session
// of a given size on a server of the test's own (a private socket), typed at
// with send-keys and read back with capture-pane, characters and colours.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kaltest {

// One cell of the terminal as capture-pane -e shows it: the character
// (UTF-8) and its colours as 0x00RRGGBB, or -1 for the terminal's default.
struct TermCell {
  std::string ch = " ";
  long fg = -1;
  long bg = -1;
  bool operator==(const TermCell&) const = default;
};
using TermScreen = std::vector<std::vector<TermCell>>;

// The viewer the tests run (a terminal of their own runs it too).
std::string KalBinary();

// capture-pane -p -e output as cells, `cols` to a row.
TermScreen ParseCapture(const std::string& capture, int cols);

class TmuxKal {
 public:
  // Starts `kal ARGS` with the environment `env` (added to a clean one) in
  // a cols x rows terminal. Before it runs, the terminal's modes (stty -g)
  // are saved and a line is printed, so that what the shell's screen and
  // modes are afterwards can be compared.
  // With `job_control` the shell is one with job control, as an
  // interactive one is: a viewer that stops (Ctrl+Z) gives the terminal back
  // to it, and it waits for Continue to take the viewer back to the
  // foreground.
  TmuxKal(int cols, int rows, const std::vector<std::string>& args,
          const std::vector<std::pair<std::string, std::string>>& env, bool job_control = false);
  ~TmuxKal();
  TmuxKal(const TmuxKal&) = delete;
  TmuxKal& operator=(const TmuxKal&) = delete;

  // send-keys: tmux key names ("Up", "BSpace", "C-c", "Enter", "x").
  void Keys(const std::vector<std::string>& keys);
  // Text typed as it is.
  void Type(const std::string& text);
  void Resize(int cols, int rows);

  std::string Capture(bool colours = false);
  TermScreen Screen();
  // The rows of the screen as text, trailing blanks cut.
  std::vector<std::string> Rows();
  // A pane variable (#{alternate_on}, #{cursor_flag}, ...).
  std::string Pane(const std::string& format);

  // Polls until `ready` holds for the screen's rows; false after `timeout`.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitForText(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The viewer's process id, once it runs; 0 until then.
  int Pid();
  // Waits for the viewer to end; its exit status, or -1 when it did not end.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The terminal's modes (stty -g) before the viewer ran and after it ended.
  std::string ModesBefore();
  std::string ModesAfter();
  // With job control: waits for the viewer to stop; false when it did not.
  bool WaitStopped(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // With job control: the shell takes the stopped viewer back to the
  // foreground.
  void Continue();
  // The terminal's modes now, read from outside.
  std::string ModesNow();
  const std::string& Dir() const { return dir_; }

 private:
  std::string Tmux(const std::vector<std::string>& args);
  std::string dir_;
  std::string socket_;
  int cols_;
};

}  // namespace kaltest
