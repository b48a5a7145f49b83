/*
 * Turns the text of the export's options into checked values. A parser assigns the caller's
 * variable only once the text has passed, so a refused option leaves the earlier value standing
 * and its reason in err. For .png names parse_output relies on parse_name_pattern, whose answer
 * decides between a sequence and a single picture.
 */
#include "export/settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace exporter {
namespace {

// Only the text is lowered, so the suffix must be given in lower case.
bool ends_with_nocase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = text[text.size() - suffix.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}

bool only_space(const char* p) {
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
  return *p == '\0';
}

}  // namespace

bool parse_mode(const std::string& text, Mode& mode, std::string& err) {
  if (text.size() == 1) {
    switch (std::tolower(static_cast<unsigned char>(text[0]))) {
      case 'x': mode = Mode::X; return true;
      case 'y': mode = Mode::Y; return true;
      case 'z': mode = Mode::Z; return true;
      case 'a': mode = Mode::All; return true;
      default: break;
    }
  }
  err = "unknown mode '" + text + "' (use x, y, z or a)";
  return false;
}

bool parse_distance(const std::string& text, std::int16_t& distance, std::string& err) {
  const char* start = text.c_str();
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old ERANGE would otherwise refuse a good number.
  errno = 0;
  const long value = std::strtol(start, &end, 0);
  // `end` still at the start means no number was read. Spaces after the number are accepted, so
  // "12 " passes and "12x" does not.
  if (end == start || !only_space(end)) {
    err = "'" + text + "' is not a whole number";
    return false;
  }
  if (errno == ERANGE || value < INT16_MIN || value > INT16_MAX) {
    err = "'" + text + "' is outside -32768..32767";
    return false;
  }
  distance = static_cast<std::int16_t>(value);
  return true;
}

bool parse_light(const std::string& text, LightSourceTYPE& light, std::string& err) {
  double xyz[3] = {0.0, 0.0, 0.0};
  const char* p = text.c_str();
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    xyz[i] = std::strtod(p, &end);
    // strtod also reads "inf" and "nan", and returns infinity for a number too large such as
    // 1e999; the finite check refuses them all.
    if (end == p || !std::isfinite(xyz[i])) {
      err = "'" + text + "' is not three numbers X,Y,Z";
      return false;
    }
    p = end;
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
    // A comma is required after the first two numbers only; one after the third is left for the
    // end check below to refuse.
    if (i < 2) {
      if (*p != ',') {
        err = "'" + text + "' is not three numbers X,Y,Z";
        return false;
      }
      ++p;
    }
  }
  if (*p != '\0') {
    err = "'" + text + "' is not three numbers X,Y,Z";
    return false;
  }
  const LightSourceTYPE found = LightFromDirection(xyz[0], xyz[1], xyz[2]);
  // Tests the converted light rather than the three numbers, so whatever LightFromDirection turns
  // into all zeros is refused.
  if (found.x == 0 && found.y == 0 && found.z == 0) {
    err = "'" + text + "' has no direction (not 0,0,0)";
    return false;
  }
  light = found;
  return true;
}

bool parse_output(const std::string& name, Output& output, std::string& err) {
  Output out;
  out.name = name;
  if (name == "-") {
    out.kind = OutputKind::PpmStream;
  } else if (ends_with_nocase(name, ".gif")) {
    out.kind = OutputKind::Gif;
  } else if (ends_with_nocase(name, ".png")) {
    out.pattern = parse_name_pattern(name, err);
    // parse_name_pattern clears err first, so text here means an unusable name; no pattern with
    // err empty is a plain single picture.
    if (!err.empty()) return false;
    out.kind = out.pattern.has_value() ? OutputKind::PngSequence : OutputKind::PngSingle;
  } else {
    err = "'" + name + "' is neither .gif, .png nor - (the PPM stream on standard output)";
    return false;
  }
  output = std::move(out);
  return true;
}

bool parse_fps(double fps, std::string& err) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(fps >= 0.01 && fps <= 100.0)) {
    err = "frames per second must be 0.01 to 100";
    return false;
  }
  return true;
}

}  // namespace exporter
