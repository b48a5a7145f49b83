/*
 * Reads the turned normals, so Rotate_Normals has to run earlier in the frame.
 */
#include "geometry/shading.h"

float dotproduct = 0.0f;

void CalculateColor() {
  for (int i = 0; i < Object.NumOfPolygons; ++i) ShadePolygon(Object.Polygon[i]);
}
