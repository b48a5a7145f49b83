// Face normals: once in object coordinates, then turned with every frame.
#pragma once

// Fills Normalox, Normaloy, Normaloz of every polygon of Object from its
// first three corners. A polygon whose corners give no direction (on one line,
// or coinciding) gets (0, 0, 0) and so the middle shade of its ramp.
void CalculateNormals();

// Fills Normalwx, Normalwy, Normalwz of every polygon: the object normal
// turned by the current angles, then negated.
void Rotate_Normals();
