// The debug overlay: vertex marks and numbers, counters and a palette strip.
// Off unless the build sets KAL_DEBUG_OVERLAY.
#pragma once

#include <cstdint>

// 1 switches the overlay on; fixed when the program is built.
extern std::int16_t debug_mode;

// Frames drawn with the overlay on since the last menu choice; wraps.
extern std::uint16_t NumOfFrames;

// A dot in colour 15 and the vertex's number in colour 4 at each vertex whose
// mark lies wholly on the page; the others are skipped.
void DrawDebugDots();

// The dots, the frame counter (then counted up), the number of listed
// polygons, and all 256 palette entries as columns along the bottom left.
void DrawDebugOverlay();
