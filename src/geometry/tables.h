// The cosine and sine of every whole degree, so that no frame evaluates a
// trigonometric function.
#pragma once

#include "geometry/fixedpoint.h"

constexpr int kDegreesPerTurn = 360;

// Entry i belongs to i degrees; all zero until Create_lookup_tables has run.
extern Fixedpoint cosine[kDegreesPerTurn];
extern Fixedpoint sine[kDegreesPerTurn];

// Fills both tables once at start-up, in extended precision.
void Create_lookup_tables();
