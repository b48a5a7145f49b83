#include "export/spin.h"

namespace exporter {

SpinResult run_spin(const Settings&, FrameSink&, const Progress&) {
  return SpinResult{1, "not yet"};
}

}  // namespace exporter
