/*
 * Starts the view with all angles 0 and the viewer at 256.
 */
#include "geometry/view.h"

std::int16_t xangle = 0;
std::int16_t yangle = 0;
std::int16_t zangle = 0;
std::int16_t distance = kDefaultDistance;
