// A spin of the object as the viewer shows it in one of its viewing modes:
// the viewer's own mode procedure runs on an emulated PC of its own, with a
// keyboard that ends the mode after the frames asked for, and every page it
// flips is handed on, as indices with the palette of that moment.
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
  // The loader's line when it refused the file.
  std::string refusal;
};

// Throws Failure when a sink fails; the sink's finish is left to the caller.
SpinResult run_spin(const Settings& settings, FrameSink& sink, const Progress& progress);

}  // namespace exporter
