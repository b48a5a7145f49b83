// Where the viewer stands and how far the object is turned. The viewing modes
// step the angles and the distance prompt sets the distance; the transform of
// vertices and normals reads them every frame.
#pragma once

#include <cstdint>

// Whole degrees, kept within 0..359 by whoever steps them.
extern std::int16_t xangle;
extern std::int16_t yangle;
extern std::int16_t zangle;

// The viewer's place on the world z axis, in whole units.
extern std::int16_t distance;

constexpr std::int16_t kDefaultDistance = 256;
