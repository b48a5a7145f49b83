// The core made ready for the loaded object, and the angles the viewing modes
// turn it through. The viewer's start-up and its modes run exactly these, and
// so do the tests, the benchmarks and the fuzzers: whatever is added here
// reaches all of them.
#pragma once

#include <cstdint>

// Everything the first frame of Object needs, in the order the viewer's
// start-up runs it: room for the visible list and the clip polygon, erase
// boxes covering the whole screen (each of the first two frames clears its
// page), the angle tables, the face normals, the default light and an empty
// erase box. 0 on success; on lack of memory one line on the console,
// non-zero, and nothing of this held (Object stays loaded).
int PrepareViewing();

// A viewing mode: where the angles start and what each frame adds to them.
struct ViewingMode {
  std::int16_t startx, starty, startz;
  std::int16_t stepx, stepy, stepz;  // 0: the angle stays at its start value
};

inline constexpr ViewingMode kOnX = {270, 180, 180, 1, 0, 0};
inline constexpr ViewingMode kOnY = {90, 0, 0, 0, 1, 0};
inline constexpr ViewingMode kOnZ = {270, 180, 180, 0, 0, 1};
inline constexpr ViewingMode kOnAll = {0, 0, 0, 3, 2, 3};

// xangle, yangle and zangle at the mode's start values.
void StartAngles(const ViewingMode& mode);

// The step before each frame. A stepped angle that reaches 360 becomes 0 (set,
// not reduced: with the modes' starts and steps every stepped angle meets 360
// exactly).
void StepAngles(const ViewingMode& mode);
