// The four viewing modes: one procedure, four tables of start angles and
// steps. The object turns one step per drawn frame until a key is pressed.
#include <cstdint>

#include "display/modex.h"
#include "display/palette.h"
#include "geometry/view.h"
#include "platform/pc/conio.h"
#include "render/frame.h"
#include "shell/shell.h"

namespace {

struct ViewingMode {
  std::int16_t startx, starty, startz;
  std::int16_t stepx, stepy, stepz;  // 0: the angle stays at its start value
};

constexpr ViewingMode kOnX = {270, 180, 180, 1, 0, 0};
constexpr ViewingMode kOnY = {90, 0, 0, 0, 1, 0};
constexpr ViewingMode kOnZ = {270, 180, 180, 0, 0, 1};
constexpr ViewingMode kOnAll = {0, 0, 0, 3, 2, 3};

// Set to 0, not reduced: with the tables' starts and steps every stepped
// angle meets 360 exactly.
void StepAngle(std::int16_t& angle, std::int16_t step) {
  if (step == 0) return;
  angle = static_cast<std::int16_t>(angle + step);
  if (angle >= 360) angle = 0;
}

void RotateObject(const ViewingMode& mode) {
  xangle = mode.startx;
  yangle = mode.starty;
  zangle = mode.startz;

  SetPalette(currentpalette);
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  FadeInPalette(kalpalette, 1);

  do {
    StepAngle(xangle, mode.stepx);
    StepAngle(yangle, mode.stepy);
    StepAngle(zangle, mode.stepz);
    ShowObject();
    x_page_flip(0, 0);
  } while (!kbhit());

  // A cursor or function key is two characters (0, then the scan code):
  // take it whole so that nothing of it reaches the menu.
  if (getch() == 0) getch();

  FadeOutPalette(1);
  x_text_mode();
}

}  // namespace

void RotateOnX() { RotateObject(kOnX); }
void RotateOnY() { RotateObject(kOnY); }
void RotateOnZ() { RotateObject(kOnZ); }
void RotateOnAll() { RotateObject(kOnAll); }
