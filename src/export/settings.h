// The export's settings as a user gives them, checked the way the viewer
// checks the same answers at its prompts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/name_pattern.h"
#include "geometry/light.h"

namespace exporter {

// The viewer's viewing modes, as its menu keys name them.
enum class Mode { X, Y, Z, All };

// What the name of the output asks for.
enum class OutputKind { Gif, PngSequence, PngSingle, PpmStream };

struct Output {
  OutputKind kind = OutputKind::Gif;
  std::string name;
  std::optional<NamePattern> pattern;  // PngSequence only
};

// One export, every value already checked.
struct Settings {
  std::string input;
  Output output;
  Mode mode = Mode::Y;
  long frames = 360;  // one whole turn: the next frame would be the first again
  long start = 0;     // frames drawn but not kept, before the first one kept
  std::optional<std::int16_t> distance;
  std::optional<LightSourceTYPE> light;
  int scale = 1;
  double fps = 50.0;
  bool quiet = false;
};

// Each parser returns false with the reason in err (one line, without the
// option's name); the value is set only on success.

// x, y, z or a (either case), as the viewer's menu keys.
bool parse_mode(const std::string& text, Mode& mode, std::string& err);

// A whole number as the distance prompt reads it (decimal, 0 octal, 0x hex),
// which must fit the viewer's 16-bit distance; the prompt ignores an answer
// that does not, an option refuses it.
bool parse_distance(const std::string& text, std::int16_t& distance, std::string& err);

// Three reals X,Y,Z read as the light prompts read each (X right, Y up, Z
// toward the viewer); refused, as the prompt ignores them, when one is not
// a finite number or when together they have no direction (0,0,0).
bool parse_light(const std::string& text, LightSourceTYPE& light, std::string& err);

// `-` is the PPM stream; a name ending in .gif (any case) a GIF; in .png a
// sequence when it holds a number place, else one picture.
bool parse_output(const std::string& name, Output& output, std::string& err);

// Frames per second for the GIF's delays: 0.01 to 100 (a GIF counts time in
// hundredths of a second).
bool parse_fps(double fps, std::string& err);

}  // namespace exporter
