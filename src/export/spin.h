// A spin of the object as the viewer shows it in one of its viewing modes:
// the viewer's own mode procedure runs on an emulated PC of its own, whose
// backend hands on every page it flips (as indices, with the palette of that
// moment), and whose keyboard ends the mode after the frames asked for.
#pragma once

#include <functional>
#include <string>

#include "export/frame.h"
#include "export/settings.h"

namespace exporter {

// Called after each frame kept: how many so far, of how many.
using Progress = std::function<void(long done, long total)>;

struct SpinResult {
  // 0, or 1 when the object file was refused.
  int status = 0;
  // The loader's (or the importer's) one line when it refused the file.
  std::string refusal;
};

// SIGINT, SIGTERM or SIGHUP ended the spin (once signals::install() has
// been called): the program is asked to end.
struct Interrupted {
  int signal = 0;
};

// Opens settings.input as the viewer does (an object file through the
// loader, a mesh file through the importer, whose report goes to
// standard error unless settings.quiet), then hands frames start + 1 to
// start + frames of the spin to the sink. Throws Failure when the sink
// fails, Interrupted at a signal; the sink's finish is left to the caller. Whatever it loaded is
// given back however it ends.
SpinResult run_spin(const Settings& settings, FrameSink& sink, const Progress& progress);

// The same frames to the sink, drawn by up to `jobs` processes side by
// side, each from a fresh start at its first frame, and written by up to
// `jobs` threads; `jobs` 1 is the spin above. A process that fails ends
// the export with its one line (Failure), or with the loader's refusal.
SpinResult run_spin(const Settings& settings, FrameSink& sink, const Progress& progress, int jobs);

// The processors this process may run on (at least 1).
int available_jobs();

}  // namespace exporter
