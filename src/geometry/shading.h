// Each polygon's shade for the frame, from its turned normal and the light.
#pragma once

// The dot product of the polygon shaded last, as a raw Fixedpoint count.
extern float dotproduct;

// Fills Color of every polygon of Object: 32 x ShadingColor plus one shade
// step for every 4096 of the dot product, rounded down and not clamped.
void CalculateColor();
