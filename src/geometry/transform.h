// Turning the object's vertices into world coordinates and projecting them.
#pragma once

// Rewrites wx, wy, wz, sx, sy, sz of every vertex of Object from the current
// angles and distance.
void Rotate_vector_object();
