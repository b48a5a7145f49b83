#include "support/xvfb.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "support/kal_process.h"

namespace kaltest {
namespace {

bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// SDL loads the X libraries when it starts and unloads them at SDL_Quit;
// what they keep for the process's lifetime would then show in the leak
// checker under no name, past the suppressions that name these libraries.
// Held here, they stay loaded.
void pin_x_libraries() {
  static const bool pinned = [] {
    for (const char* lib : {"libX11.so.6", "libX11-xcb.so.1", "libXext.so.6", "libXcursor.so.1",
                            "libXinerama.so.1", "libXi.so.6", "libXrandr.so.2", "libXss.so.1",
                            "libXfixes.so.3", "libxkbcommon.so.0", "libGL.so.1", "libGLX_mesa.so.0",
                            // the software OpenGL that the X server offers
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
      ::dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    }
    return true;
  }();
  static_cast<void>(pinned);
}

}  // namespace

Xvfb::Xvfb() {
  pin_x_libraries();
  if (!on_path("Xvfb")) {
    why_ = "Xvfb is not installed (scripts/install-deps.sh installs it)";
    return;
  }
  // Xvfb picks a free display number itself and writes it to this pipe, so
  // that tests running side by side never share a server.
  int fds[2] = {-1, -1};
  if (::pipe(fds) != 0) {
    why_ = "cannot make a pipe for Xvfb";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets when its last client leaves,
    // and a window opened during the reset finds no display.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-br", "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    why_ = "cannot start Xvfb";
    return;
  }
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;  // 10 s is plenty for a virtual server
    char c = 0;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  if (number.empty()) {
    why_ = "Xvfb did not report a display";
    return;
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() { Stop(); }

void Xvfb::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool GrabScreen(const std::string& display, int& width, int& height, std::vector<unsigned>& rgb) {
  const std::string dir = MakeTempDir("grab");
  const std::string path = dir + "/screen.ppm";
  const std::string command =
      "import -display " + display + " -window root -depth 8 ppm:" + path + " >/dev/null 2>&1";
  const bool grabbed = std::system(command.c_str()) == 0;
  const std::string data = grabbed ? ReadFile(path) : std::string();
  std::filesystem::remove_all(dir);
  // Binary PPM: "P6", width, height, maximum value 255, one white-space byte, pixels.
  std::istringstream header(data);
  std::string magic;
  int max_value = 0;
  header >> magic >> width >> height >> max_value;
  if (!grabbed || magic != "P6" || max_value != 255 || width <= 0 || height <= 0) return false;
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (data.size() < start + count * 3) return false;
  rgb.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = [&](std::size_t k) {
      return static_cast<unsigned char>(data[start + i * 3 + k]);
    };
    rgb[i] = (unsigned{byte(0)} << 16) | (unsigned{byte(1)} << 8) | byte(2);
  }
  return true;
}

KalOptions InWindow(const Xvfb& x, const std::string& object, const char* keys) {
  KalOptions o;
  o.args = {object};
  o.headless = false;
  // The X and GL libraries that SDL unloads keep blocks the leak checker can
  // no longer name; the headless runs check the viewer's own storage.
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env = {{"KAL_VIDEO", "window"},
           {"DISPLAY", x.display()},
           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
  if (keys != nullptr) o.env.push_back({"KAL_KEYS", keys});
  return o;
}

}  // namespace kaltest
