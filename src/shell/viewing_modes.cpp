// The four viewing modes: one procedure, four tables of start angles and
// steps (render/viewing.h). The object turns one step per drawn frame until a
// key is pressed.
#include "display/palette.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "render/frame.h"
#include "render/viewing.h"
#include "shell/shell.h"

namespace {

void RotateObject(const ViewingMode& mode) {
  StartAngles(mode);

  SetPalette(currentpalette);
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  FadeInPalette(kalpalette, 1);

  do {
    StepAngles(mode);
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
