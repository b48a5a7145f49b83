// Animated GIF through giflib. The first frame's palette is the global
// colour table, its 256 colours ordered by how much of the first frame
// each covers, so that pictures of the colours most used take the
// narrowest codes without a table of their own; the file loops for ever; each frame after
// the first stores only the rectangle that differs from the frame before,
// drawn over it (nothing is disposed), with the pixels in it that stay as
// they were shown through where that makes it smaller. A frame that needs
// few colours carries a small table of its own where that makes it
// smaller still, as does one whose palette differs from the first.
// giflib writes the file's blocks; the pictures' codes come from the
// coder of export/lzw.h, in the same pass that chooses how each pixel is
// written, byte for byte what giflib's own compression makes of the same
// pixels.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/frame.h"

namespace exporter {

struct GifSettings {
  int scale = 1;
  // Frames per second; each frame's delay is in hundredths of a second,
  // rounded so that the delays add up to the right running time.
  double fps = 50.0;
};

// The delay of frame `index` (from 0) in hundredths of a second.
int gif_delay(long index, double fps);

class GifSink : public FrameSink {
 public:
  GifSink(const std::string& path, GifSettings settings);
  ~GifSink() override;
  void add(const Frame& frame) override;
  void finish() override;

  // The file's pictures coded in other processes, each holding a copy of
  // this sink made after begin_parts: begin_parts writes the file's start
  // as the first frame's add would; code_part, in such a process, appends
  // frame `index` of the file (from 0), after `before` (not read for the
  // first), to `out`; add_coded writes what code_part made, in order, as
  // add would have written those frames.
  void begin_parts(const Frame& first);
  void code_part(const Frame& frame, const Frame* before, long index,
                 std::vector<std::uint8_t>& out) const;
  void add_coded(const std::uint8_t* bytes, std::size_t n);

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace exporter
