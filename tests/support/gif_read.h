// Reads an animated GIF back (giflib) and composites its frames the way a
// browser shows them, for comparison with the viewer's snapshots.
#pragma once

#include <string>
#include <vector>

#include "support/png_read.h"

namespace kaltest {

// How one frame was stored.
struct GifFrameInfo {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int disposal = -1;     // DISPOSE_*; -1 without a graphics control block
  int delay = -1;        // hundredths of a second
  int transparent = -1;  // the transparent index, or -1
  bool local_map = false;
};

struct DecodedGif {
  int width = 0;
  int height = 0;
  bool loops_forever = false;             // the NETSCAPE2.0 extension with a count of 0
  std::vector<std::uint32_t> global_map;  // 0x00RRGGBB entries
  std::vector<GifFrameInfo> info;
  // The canvas after each frame; a pixel no frame has covered yet is
  // 0xFF000000, which no snapshot's 0x00RRGGBB can equal.
  std::vector<Picture> frames;
};

// False, with giflib's reason in err, when the file cannot be read.
bool ReadGif(const std::string& path, DecodedGif& gif, std::string& err);

}  // namespace kaltest
