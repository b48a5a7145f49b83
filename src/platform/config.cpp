#include "platform/config.h"

#include <cstdlib>

namespace config {
namespace {

std::string value_of(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

}  // namespace

bool read(Settings& settings, std::string& err) {
  Settings s;

  const std::string video = value_of("KAL_VIDEO");
  if (video.empty() || video == "window") {
    s.video = Video::Window;
  } else if (video == "headless") {
    s.video = Video::Headless;
  } else {
    err = "KAL_VIDEO: unknown value '" + video + "' (use window or headless)";
    return false;
  }

  if (const char* keys = std::getenv("KAL_KEYS"); keys != nullptr) {
    std::string why;
    if (!keyscript::parse(keys, s.keys, why)) {
      err = "KAL_KEYS: " + why;
      return false;
    }
    s.scripted_keys = true;
  }

  s.trace_path = value_of("KAL_TRACE");
  s.snapshot_dir = value_of("KAL_SNAPSHOTS");
  s.window_snapshot_dir = value_of("KAL_WINDOW_SNAPSHOTS");
  settings = std::move(s);
  return true;
}

}  // namespace config
