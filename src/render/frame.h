// One frame of the spinning object, drawn into the hidden page.
#pragma once

// Transform, visible list, its normals and shades, depth order, then the
// drawing; with the debug overlay on, the page is cleared first and marked
// after.
void ShowObject();

// Clears the erase box of two frames ago, fills the listed polygons far to
// near as fans of triangles, and gathers this frame's erase box. Only a
// polygon that reaches past the near plane or a screen edge goes through the
// clip polygon; the others are filled from their own corners.
void DrawPolygonList();
