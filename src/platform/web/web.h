// The web backend: the page's canvas is the screen, its keys the keyboard,
// the browser's frame callback the retrace clock.
#pragma once

#include <cstdint>

namespace web {

// False when the page gave the program no canvas to draw on.
bool open();
bool is_open();
// Shows the last screen (the program's closing screen) and lets the canvas go.
void close();

// One tick of the mode's retrace clock, then the screen if it changed.
void retrace();
// A blocking key read with no key there: gives the browser its turn until a
// key is typed or the cursor blinks.
void wait_for_input();

// A picture of the screen (0x00RRGGBB pixels) for the page's receiver, which
// only the browser tests set. False when there is none.
bool hand_over_picture(const char* name, const std::uint32_t* rgb, int width, int height);

}  // namespace web
