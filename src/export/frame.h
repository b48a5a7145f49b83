// What the exporter hands on from the emulated screen: one flipped page as
// palette indices, with the DAC as it stood at the flip, and the sinks that
// turn a run of such frames into files.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace exporter {

// 256 entries of 0x00RRGGBB, converted from the DAC's six bits the way the
// screen shows them.
using Palette = std::array<std::uint32_t, 256>;

// Borrowed for the length of one FrameSink::add call.
struct Frame {
  const std::uint8_t* pixels = nullptr;  // width * height indices, row by row
  int width = 0;
  int height = 0;
  const Palette* palette = nullptr;
};

// An export that cannot go on: what failed, as one line for the user.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A sink takes the frames in order, then finish makes its output whole. A
// sink destroyed without finish (a failure half way) leaves nothing behind
// but what it was asked to stream.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void add(const Frame& frame) = 0;
  virtual void finish() = 0;
};

}  // namespace exporter
