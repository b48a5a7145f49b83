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

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace exporter
