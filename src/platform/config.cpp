/*
 * Turns the KAL_ environment variables into one Settings value. The values gather in a local copy
 * that reaches the caller only after the last check, so a refusal leaves the caller's settings
 * untouched. Checks stop at the first problem, so err names one variable even when several are
 * bad.
 */
#include "platform/config.h"

#include <cstdlib>
#include <vector>

#include "platform/quote.h"

namespace config {
namespace {

std::string value_of(const char* name) {
  // Unset and empty both come back as an empty string; a std::string must not be built from a null
  // pointer.
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// "window or headless", from the table.
std::string known_backends() {
  std::vector<const char*> names;
  for (const pc::BackendEntry& entry : pc::backends()) {
    if (entry.listed) names.push_back(entry.name);
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names a, b, c join as "a, b or c": only the last takes " or ".
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

}  // namespace

bool read(Settings& settings, std::string& err) {
  Settings s;

  const std::string video = value_of("KAL_VIDEO");
  s.video = video.empty() ? &pc::backends().front() : pc::find_backend(video);
  if (s.video == nullptr) {
    err = "KAL_VIDEO: unknown value '" + quote::shown(video) + "' (use " + known_backends() + ")";
    return false;
  }

  // Asked of getenv directly, since value_of would hide the difference between an empty script and
  // none.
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

  // A whole number 1..16 in plain decimal: 16 times 320 x 240 is already
  // larger than most screens.
  if (const std::string scale = value_of("KAL_SCALE"); !scale.empty()) {
    const bool digits =
        scale.size() <= 2 && scale.find_first_not_of("0123456789") == std::string::npos;
    // At most two digits reach stoi, so it cannot throw: "08" gives 8, "016" is refused for its
    // length. Anything else becomes 0, which the range check refuses.
    const int value = digits ? std::stoi(scale) : 0;
    if (value < 1 || value > 16) {
      err = "KAL_SCALE: '" + quote::shown(scale) + "' is not a whole number from 1 to 16";
      return false;
    }
    s.display.scale = value;
  }
  if (const std::string full = value_of("KAL_FULLSCREEN"); !full.empty()) {
    if (full != "0" && full != "1") {
      err = "KAL_FULLSCREEN: unknown value '" + quote::shown(full) + "' (use 1 or 0)";
      return false;
    }
    s.display.full_screen = full == "1";
  }
  s.display.screenshot_dir = value_of("KAL_SCREENSHOTS");
  settings = std::move(s);
  return true;
}

}  // namespace config
