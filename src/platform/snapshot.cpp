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
#include "platform/vga.h"

namespace snapshots {
namespace {
std::string g_dir;  // empty: no snapshots asked for
unsigned long g_count = 0;
}  // namespace

bool prepare(const std::string& dir, std::string& err) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    err = "cannot create '" + dir + "': " + ec.message();
    return false;
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    err = "'" + dir + "' is not a directory";
    return false;
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    err = "cannot write to '" + dir + "': " + std::strerror(errno);
    return false;
  }
  g_dir = dir;
  g_count = 0;
  return true;
}

void reset() {
  g_dir.clear();
  g_count = 0;
}

}  // namespace snapshots

namespace host {

void snapshot() {
  if (snapshots::g_dir.empty()) return;
  std::vector<std::uint32_t> rgb;
  int width = 0;
  int height = 0;
  vga::compose(rgb, width, height, false);

  char name[32] = {};
  std::snprintf(name, sizeof name, "%06lu.png", snapshots::g_count + 1);
  const std::string path = snapshots::g_dir + "/" + name;
  std::string err;
  if (!png::write(path.c_str(), rgb.data(), width, height, err)) {
    std::fprintf(stderr, "KAL_SNAPSHOTS: cannot write '%s': %s\n", path.c_str(), err.c_str());
    throw Shutdown{2};
  }
  ++snapshots::g_count;
  trace_line("snapshot %s", name);
}

}  // namespace host
