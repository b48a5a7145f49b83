// What the terminal shows, kept so that each frame sends only the cells that
// differ from it: cursor moves between them, a colour change only where the
// colour does change, the whole frame as one run of bytes.
#pragma once

#include <string>

#include "platform/terminal/cells.h"

namespace terminal {

// The terminal's own cursor: shown (where the PC had it) in text mode, where
// the terminal blinks it, hidden in graphics.
struct Cursor {
  bool visible = false;
  int col = 0;
  int row = 0;
};

class Painter {
 public:
  // Appends to `out` what makes the terminal show `wanted` and the cursor;
  // nothing when it shows them already. A grid of another size than the last
  // one clears the terminal and draws it all.
  void frame(const Grid& wanted, const Cursor& cursor, std::string& out);
  // The terminal's screen is no longer known (resumed, resized, or its
  // output was lost): the next frame draws everything.
  void forget();

 private:
  Grid shown_;
  bool known_ = false;
  Cursor cursor_;
};

// The bytes for a terminal that shows nothing known: the full repaint that
// the frames' differences are measured against.
std::string full_repaint(const Grid& wanted, const Cursor& cursor);

}  // namespace terminal
