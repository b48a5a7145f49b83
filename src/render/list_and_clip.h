// Room for the visible list and the clip polygon, the two work buffers every
// frame passes through, sized once for the loaded object so that no frame
// allocates and none can overflow.
#pragma once

// Room in the visible list for every polygon of Object, and in the clip
// polygon for its largest polygon through every cut. 0 on success; on lack of
// memory one line on the console, non-zero, and nothing held.
int ReserveListAndClip();

// Gives the buffers back; safe to call again. Also runs by itself when the
// process ends.
void ReleaseListAndClip();
