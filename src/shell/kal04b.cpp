// KAL04B: program entry, start-up, the title screen with the main menu, and
// the quit sequence.
#include "shell/kal04b.h"

#include "display/palette.h"
#include "geometry/light.h"
#include "geometry/view.h"
#include "model/object.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "render/list_and_clip.h"
#include "render/overlay.h"
#include "render/viewing.h"
#include "shell/open_object.h"
#include "shell/shell.h"

namespace {

// Code page 437 box pieces.
#define TL "\xDA"
#define TR "\xBF"
#define BL "\xC0"
#define BR "\xD9"
#define HB "\xC4"
#define VB "\xB3"
#define HB12 HB HB HB HB HB HB HB HB HB HB HB HB
#define HB13 HB12 HB
#define HB36 HB12 HB12 HB12

constexpr const char* kTitleTop = TL HB13 TR;
constexpr const char* kTitleName = VB "KAL v0.4 beta" VB;
constexpr const char* kTitleBottom = BL HB13 BR;

// One formatted-output call per row: indent, text, line ends.
void Row(int indent, const char* text, const char* newlines) {
  con_printf("%*s%s%s", indent, "", text, newlines);
}

void PrintUsage() {
  Row(0, kTitleTop, "\n");
  Row(0, kTitleName, "\n");
  Row(0, kTitleBottom, "\n");
  Row(0, "syntax: KAL04B filename.K04", "\n\n");
}

void PrintTitleAndMenu() {
  Row(34, kTitleTop, "\n");
  Row(34, kTitleName, "\n");
  Row(34, kTitleBottom, "\n\n");
  Row(24, "KAL - a solid object viewer for the VGA", "\n\n\n");
  con_printf("%*sDistance = %i\n", 24, "", static_cast<int>(distance));
  con_printf("%*sLight source = (%f,%f,%f)\n\n", 24, "", LightSource.x / 65536.0,
             LightSource.y / 65536.0, LightSource.z / 65536.0);
  Row(22, TL HB13 " MAIN MENU " HB12 TR, "\n");
  Row(22, VB " [X] Rotate object on X-axis        " VB, "\n");
  Row(22, VB " [Y] Rotate object on Y-axis        " VB, "\n");
  Row(22, VB " [Z] Rotate object on Z-axis        " VB, "\n");
  Row(22, VB " [A] Rotate object on all three axis" VB, "\n");
  Row(22, VB " [D] Select distance from viewer    " VB, "\n");
  Row(22, VB " [L] Select new light source        " VB, "\n");
  Row(22, VB " [Q] Quit                           " VB, "\n");
  Row(22, BL HB36 BR, "\n");
  Row(24, "Make your selection : ", "");
}

}  // namespace

namespace KAL04B {

int main(int argc, char* argv[]) {
  int time_to_quit = 0;
  char menu_option = 0;

  if (argc <= 1) {
    PrintUsage();
    return 1;
  }
  // The loader (or the importer, for a mesh file) has said what went wrong.
  if (OpenObjectFile(argv[1]) != 0) return 1;
  // The core's part of the start-up, in the viewer's order; the tests, the
  // benchmarks and the fuzzers make the core ready with the same call.
  if (PrepareViewing() != 0) {
    FreeObject();
    return 1;
  }
  x_text_init();
  GetPalette(oldpalette);
  FadeOutPalette(1);
  x_text_mode();

  while (time_to_quit != 1) {
    SetPalette(currentpalette);
    PrintTitleAndMenu();
    FadeInPalette(kalpalette, 1);
    menu_option = static_cast<char>(getche());
    NumOfFrames = 0;

    switch (menu_option) {
      case 'X':
      case 'x': RotateOnX(); break;
      case 'Y':
      case 'y': RotateOnY(); break;
      case 'Z':
      case 'z': RotateOnZ(); break;
      case 'A':
      case 'a': RotateOnAll(); break;
      case 'D':
      case 'd': SelectDistance(); break;
      case 'Q':
      case 'q': time_to_quit = 1; break;
      case 'L':
      case 'l': SetupLightSourceManually(); break;
      // A cursor or function key (0, then its scan code) is one key that is
      // no menu key: take the scan code too, so it is not read as a choice.
      case 0: getch(); break;
      default: break;
    }
  }

  ReleaseListAndClip();
  FreeObject();
  FadeOutPalette(1);
  x_text_mode();
  con_printf("Thank you for using KAL.\n\n");
  FadeInPalette(oldpalette, 1);
  return 0;
}

}  // namespace KAL04B
