// Erase boxes: the screen rectangle each frame drew on, kept until its page
// comes back two frames later and is cleared.
#pragma once

#include <cstdint>

// Cleared inclusive of all four edges.
struct EraseBoxTYPE {
  std::int16_t top = 0;
  std::int16_t bottom = 0;
  std::int16_t left = 0;
  std::int16_t right = 0;
};

// Being gathered for the frame just drawn.
extern EraseBoxTYPE EraseBoxNew;
// The previous frame's, on the page now on display.
extern EraseBoxTYPE EraseBoxOld;
// The frame before that, on the page about to be drawn again.
extern EraseBoxTYPE EraseBoxVeryOld;

// The whole 320 x 240 page: what the first two frames clear.
constexpr EraseBoxTYPE kWholeScreenBox = {0, 239, 0, 319};
// Inside out, so that the first vertex gathered sets every edge it can.
constexpr EraseBoxTYPE kEmptyEraseBox = {239, 0, 319, 0};

// EraseBoxNew = kEmptyEraseBox.
void InitializeEraseBox();

// EraseBoxNew becomes the bounding box of every projected vertex of Object,
// one column and row wider toward the right and bottom, cut to the screen.
void GatherEraseBox();
