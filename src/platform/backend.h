// What shows the emulated PC to the user and gives it keys: a backend. The
// session (session.h) owns one, chosen once at start from KAL_VIDEO in the
// table of backends.cpp; everything above this interface is the same for
// every backend. Each backend is a folder of its own under src/platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vga {
class Vga;
}

namespace pc {

// The console's copy on standard output: code page 437 written as UTF-8,
// flushed at once. Before the display is in use it is where console text
// goes; a backend may copy the echo there (headless does).
class StdoutText {
 public:
  void write(const char* bytes, std::size_t n);
  // Bytes that are no code page 437 text (a file name in a refusal), as
  // they are.
  void write_as_is(const char* bytes, std::size_t n);
  // The copy stands at the start of a line (nothing written yet, or a line
  // end last).
  bool at_line_start() const { return at_line_start_; }

 private:
  bool at_line_start_ = true;
};

// What the user asked of the screen that shows the program (KAL_SCALE,
// KAL_FULLSCREEN, KAL_SCREENSHOTS) and the object file it was given; each
// backend takes what applies to it.
struct DisplaySettings {
  int scale = 3;  // the window opens at this many times 320 x 240
  bool full_screen = false;
  std::string screenshot_dir;  // where a screenshot goes; empty: the current folder
  std::string object_file;     // as given on the command line; empty when none
};

// What a backend is given when it is made: the session's parts it may read.
struct BackendContext {
  // The screen: mode, video memory and the visible page's indices, the text
  // cells and cursor, the DAC. The kit, ports and console write it; a
  // backend only reads it (indexed() keeps a drawn text picture, hence not
  // const).
  vga::Vga& screen;
  StdoutText& stdout_text;
  // No key script: the backend's keys are the PC's keyboard.
  bool keyboard = false;
  const DisplaySettings& display;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The display's first use (the first kit, port or text-screen call):
  // opens what shows the screen. False with one line for the user in err
  // (the program then ends with status 2).
  virtual bool open(std::string& err) = 0;

  // One vertical retrace: waits for the next tick of the mode's clock
  // (vga::Vga::refresh_hz) or not at all, and handles the events that came
  // meanwhile. May throw host::Shutdown.
  virtual void retrace() = 0;
  // Shows the screen as it stands, through the DAC as it stands; called
  // after every retrace. Cheap when nothing changed (vga::Vga::generation).
  virtual void present() = 0;
  // After the retrace of a page flip: the page just made visible is
  // screen.visible_page(), its palette screen.dac().
  virtual void page_flipped() {}

  // Handles what is waiting from the user (events of a window); called at
  // every key test and read, a key script or not. A request to end throws
  // host::Shutdown{0}.
  virtual void pump() {}
  // Only when the backend is the keyboard: a key byte can be read now.
  virtual bool key_ready() = 0;
  // Only when the backend is the keyboard: the next key byte (extended keys
  // are 0, then the scan code), waiting for it; -1 when no key will ever come
  // (the end of the input).
  virtual int key_read() = 0;

  // Someone can end the program from here (close the window, press a key),
  // so that a spin with no keys left to come still has an end. Headless has
  // nobody: a spin there with its keys used up ends the program.
  virtual bool has_user() const { return true; }
  // Only when the backend is the keyboard: no key will ever come again (the
  // end of the input).
  virtual bool keys_ended() const { return false; }

  // Console text that goes to the text screen once the display is in use;
  // called before the screen takes it, so the cursor is where it begins.
  virtual void echo(const char* bytes, std::size_t n) {
    static_cast<void>(bytes);
    static_cast<void>(n);
  }

  // What the user sees now, as 0x00RRGGBB pixels at the backend's own size
  // (for KAL_WINDOW_SNAPSHOTS). False when it shows nothing to read back.
  virtual bool read_back(std::vector<std::uint32_t>& rgb, int& width, int& height) {
    static_cast<void>(rgb);
    static_cast<void>(width);
    static_cast<void>(height);
    return false;
  }
};

using MakeBackend = std::unique_ptr<Backend> (*)(const BackendContext& context);
// What a session is made with: a row's MakeBackend, or anything that makes a
// backend (a tool that keeps its own backend's settings, an exporter's sink).
using BackendMaker = std::function<std::unique_ptr<Backend>(const BackendContext& context)>;

// A row of the table of backends: the KAL_VIDEO value and what makes it.
struct BackendEntry {
  const char* name;
  MakeBackend make;
  // Named when an unknown value is refused; a backend for the program's own
  // tests is not.
  bool listed = true;
};

// The table, in the order the refusal of an unknown value lists them; the
// first row is the default.
std::span<const BackendEntry> backends();
// The row for a KAL_VIDEO value; nullptr for an unknown one.
const BackendEntry* find_backend(const std::string& name);

}  // namespace pc
