// Snapshots: at every page flip and every key read, the screen as it shows
// now (through the DAC, cursor left out so that pictures compare), written
// as DIR/000001.png, DIR/000002.png, ...
#include "platform/snapshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/host.h"
#include "platform/pc/trace.h"
#include "platform/png.h"
#include "platform/quote.h"
#include "platform/session.h"
#include "platform/vga.h"

namespace snapshots {
namespace {

bool writable_directory(const std::string& dir, std::string& err) {
  std::error_code ec;
  // A directory that already exists is no error here, so a second run into the same place passes.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    err = "cannot create '" + quote::shown(dir) + "': " + ec.message();
    return false;
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    err = "'" + quote::shown(dir) + "' is not a directory";
    return false;
  }
  // Making a file in a directory takes both write and search permission on it, hence the two bits.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    err = "cannot write to '" + quote::shown(dir) + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// Returns only when the file was written; the throw keeps take() from counting or tracing a
// picture that failed.
void write_or_end(const char* variable, const std::string& path,
                  const std::vector<std::uint32_t>& rgb, int width, int height) {
  std::string err;
  if (!png::write(path.c_str(), rgb.data(), width, height, err)) {
    // The writer's reason already names the file.
    std::fprintf(stderr, "%s: %s\n", variable, err.c_str());
    throw host::Shutdown{2};
  }
}

}  // namespace

bool prepare(const std::string& dir, std::string& err) {
  if (!writable_directory(dir, err)) return false;
  Snapshots& s = pc::current().snapshots;
  s.dir = dir;
  s.count = 0;
  return true;
}

bool prepare_window(const std::string& dir, std::string& err) {
  if (!writable_directory(dir, err)) return false;
  Snapshots& s = pc::current().snapshots;
  s.window_dir = dir;
  // The count is shared with prepare(), so calling either one restarts the numbering of both
  // directories.
  s.count = 0;
  return true;
}

void take() {
  pc::Session& session = pc::current();
  Snapshots& s = session.snapshots;
  if (s.dir.empty() && s.window_dir.empty()) return;
  std::vector<std::uint32_t> rgb;
  int width = 0;
  int height = 0;
  char name[32] = {};
  // The count holds the pictures already taken, so a count of 0 gives 000001.png; past 999999 the
  // name just grows longer.
  std::snprintf(name, sizeof name, "%06lu.png", s.count + 1);
  if (!s.dir.empty()) {
    session.vga.compose(rgb, width, height, false);
    write_or_end("KAL_SNAPSHOTS", s.dir + "/" + name, rgb, width, height);
  }
  // When the backend has no picture to give, no window file is written but the number is still
  // used up, so files of the same number in both directories show the same moment.
  if (!s.window_dir.empty() && session.backend->read_back(rgb, width, height)) {
    write_or_end("KAL_WINDOW_SNAPSHOTS", s.window_dir + "/" + name, rgb, width, height);
  }
  ++s.count;
  if (!s.dir.empty()) trace_line("snapshot %s", name);
}

bool check_screenshot_dir(const std::string& dir, std::string& err) {
  return writable_directory(dir, err);
}

bool screenshot(std::string& err) {
  pc::Session& session = pc::current();
  const pc::DisplaySettings& display = session.display_settings;
  // An object file "models/cube.txt" gives "cube", and the pictures become cube-0001.png,
  // cube-0002.png and so on.
  std::string object = std::filesystem::path(display.object_file).stem().string();
  if (object.empty()) object = "kal";
  const std::string dir = display.screenshot_dir.empty() ? "." : display.screenshot_dir;
  std::string name;
  std::string path;
  std::error_code ec;
  for (unsigned n = 1;; ++n) {
    char number[16] = {};
    std::snprintf(number, sizeof number, "-%04u.png", n);
    name = object + number;
    path = dir + "/" + name;
    // An error while looking counts as "does not exist": the search ends there and the write below
    // reports the trouble. The limit on n keeps the loop finite.
    if (!std::filesystem::exists(path, ec) || n == 99999) break;
  }
  std::vector<std::uint32_t> rgb;
  int width = 0;
  int height = 0;
  session.vga.compose(rgb, width, height, false);
  // Written whole under a hidden name, then put in place: a reader never
  // sees half a picture, and a failed write leaves nothing.
  const std::string temporary = dir + "/." + name + ".part";
  if (!png::write(temporary.c_str(), rgb.data(), width, height, err)) return false;
  // Both names lie in the same directory, so the rename stays within one file system and replaces
  // the name in one step.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // The message is built before the remove, which could overwrite errno.
    err = "cannot write '" + quote::shown(path) + "': " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  trace_text("screenshot", name.data(), name.size());
  return true;
}

}  // namespace snapshots
