// The process entry: sets up the emulated PC, runs the viewer's own main,
// and ends the same way however the viewer ended (returned, window closed,
// key script used up).
#include "platform/host.h"
#include "shell/kal04b.h"

int main(int argc, char** argv) {
  host::start();
  int status = 0;
  try {
    status = KAL04B::main(argc, argv);
  } catch (const host::Shutdown& shutdown) {
    status = shutdown.status;
  }
  host::finish(status);
  return status;
}
