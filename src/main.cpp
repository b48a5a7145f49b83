// The process entry: answers --help and --version, sets up the emulated PC,
// runs the viewer's own main, and ends the same way however the viewer ended
// (returned, window closed, key script used up).
#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "shell/kal04b.h"
#include "version.h"

namespace {

constexpr const char* kHelp =
    "Usage: kal FILE\n"
    "Spins the solid object in FILE on an emulated VGA screen.\n"
    "\n"
    "FILE is an object file (.K04: whole numbers separated by commas), or a\n"
    "mesh file (.obj, .stl, .ply, .off, .gltf, .glb, .3ds, .dae, ...), which\n"
    "is converted first as kal-import would.\n"
    "\n"
    "Keys: X, Y, Z spin about one axis, A about all three, any key stops;\n"
    "D sets the distance, L the light direction, Q quits.\n"
    "In the window: Alt+Enter full screen, F12 saves a screenshot.\n"
    "\n"
    "Settings (environment): KAL_VIDEO=window|terminal|headless, KAL_KEYS,\n"
    "KAL_TRACE, KAL_SNAPSHOTS, KAL_SCREENSHOTS, KAL_SCALE, KAL_FULLSCREEN.\n"
    "\n"
    "Exit status: 0 quit, 1 no file or file refused, 2 bad setting.\n"
    "A file named --help or --version is opened as ./--help.\n"
    "See kal(1) for more.\n";

}  // namespace

int main(int argc, char** argv) {
  // Only the whole first argument: anything else is a file name, as always.
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kal %s\n", kal::kVersion);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }

  // The viewer reads the file its first argument names.
  host::start(argc > 1 ? argv[1] : nullptr);
  int status = 0;
  try {
    status = KAL04B::main(argc, argv);
  } catch (const host::Shutdown& shutdown) {
    status = shutdown.status;
  }
  return host::finish(status);
}
