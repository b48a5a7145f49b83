// The two settings prompts: the viewing distance and the light direction.
#include <climits>
#include <cmath>
#include <cstdint>

#include "display/palette.h"
#include "geometry/light.h"
#include "geometry/view.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "shell/shell.h"

namespace {

// Reads one real for the light. An answer that is not a number leaves the
// rest of its line unread by the next prompt.
bool ReadCoordinate(double& value) {
  if (con_scan_double(&value) == 1) return std::isfinite(value);
  con_discard_line();
  return false;
}

}  // namespace

void SelectDistance() {
  SetPalette(currentpalette);
  x_text_mode();
  FadeInPalette(kalpalette, 1);

  con_printf("Please enter the distance away from the screen : ");
  long answer = 0;
  const int got = con_scan_int(&answer);
  if (got == 1) {
    // A value that does not fit the 16-bit distance leaves it unchanged.
    if (answer >= INT16_MIN && answer <= INT16_MAX) distance = static_cast<std::int16_t>(answer);
  } else if (got == 0) {
    con_discard_line();
  }

  FadeOutPalette(1);
  x_text_mode();
}

void SetupLightSourceManually() {
  double xlen = 0.0, ylen = 0.0, zlen = 0.0;

  x_text_mode();
  SetPalette(currentpalette);

  con_printf("Setting Light Source for shading\n");
  con_printf("Please enter values in the range of (+/-) 10, but not 0\n");
  con_printf("( the default is  10,10,10 ).\n\n");
  con_printf("Enter the light source's X coordinate : ");
  FadeInPalette(kalpalette, 1);
  bool usable = ReadCoordinate(xlen);
  con_printf("Enter the light source's Y coordinate : ");
  usable = ReadCoordinate(ylen) && usable;
  con_printf("Enter the light source's Z coordinate : ");
  usable = ReadCoordinate(zlen) && usable;

  // 0, 0, 0 has no direction: the light then stays as it was.
  const LightSourceTYPE light = LightFromDirection(xlen, ylen, zlen);
  if (usable && (light.x != 0 || light.y != 0 || light.z != 0)) LightSource = light;

  FadeOutPalette(1);
  x_text_mode();
}
