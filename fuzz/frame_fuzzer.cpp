// The frame pipeline on any object that loads, at any angles, distance and
// light, with and without the debug overlay, over a few frames of spinning:
// no undefined behaviour, no write outside a page, and every call to the kit
// on the hidden page with every triangle corner on the screen (the checking
// kit stops the run otherwise).
//
// The input: a 12-byte header, then the object file.
//   0..5   x, y and z angle, 16 bits each, taken modulo 360
//   6..7   the distance, any 16-bit value (0, negative and tiny ones too)
//   8..10  the light direction, one signed byte per axis, in tenths; all
//          zero keeps the default light, as the prompt does
//   11     bits 0..2: frames to draw less one; bit 3: step the angles by the
//          all-axes mode's 3, 2, 3 degrees between frames; bit 4: overlay
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/checking_kit.h"
#include "fuzz/object_file.h"
#include "geometry/light.h"
#include "geometry/tables.h"
#include "geometry/view.h"
#include "model/loader.h"
#include "model/object.h"
#include "platform/pc/modex.h"
#include "render/frame.h"
#include "render/list_and_clip.h"
#include "render/overlay.h"
#include "render/viewing.h"

namespace {

constexpr std::size_t kHeaderBytes = 12;

std::int16_t Angle(const std::uint8_t* at) {
  return static_cast<std::int16_t>((at[0] | (at[1] << 8)) % kDegreesPerTurn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return -1;
  checking_kit::reset();
  const std::string& path = object_file::write(data + kHeaderBytes, size - kHeaderBytes);
  if (LoadObject(path.c_str()) != 0) return -1;
  if (PrepareViewing() != 0) {
    FreeObject();
    return -1;
  }

  xangle = Angle(data);
  yangle = Angle(data + 2);
  zangle = Angle(data + 4);
  std::uint16_t raw_distance = 0;
  std::memcpy(&raw_distance, data + 6, sizeof raw_distance);
  distance = static_cast<std::int16_t>(raw_distance);
  const double tenth = 0.1;
  const double lx = static_cast<std::int8_t>(data[8]) * tenth;
  const double ly = static_cast<std::int8_t>(data[9]) * tenth;
  const double lz = static_cast<std::int8_t>(data[10]) * tenth;
  if (lx != 0 || ly != 0 || lz != 0) LightSource = LightFromDirection(lx, ly, lz);
  const int frames = (data[11] & 7) + 1;
  const bool spin = (data[11] & 8) != 0;
  debug_mode = (data[11] & 16) != 0 ? 1 : 0;

  NumOfFrames = 0;
  for (int f = 0; f < frames; ++f) {
    if (spin) StepAngles(kOnAll);
    ShowObject();
    x_page_flip(0, 0);
  }

  ReleaseListAndClip();
  FreeObject();
  return 0;
}
