// One frame of the spinning object, drawn into the hidden page.
#pragma once

// Transform, normals, shades, visible list, depth order, then the drawing;
// with the debug overlay on, the page is cleared first and marked after.
void ShowObject();

// Clears the erase box of two frames ago, fills the listed polygons far to
// near as fans of triangles, and gathers this frame's erase box.
void DrawPolygonList();
