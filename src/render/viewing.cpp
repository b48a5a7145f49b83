/*
 * Readies the buffers, tables, normals, light and erase boxes for drawing, and sets and steps the
 * shared rotation angles for a viewing mode.
 */
#include "render/viewing.h"

#include "geometry/light.h"
#include "geometry/normals.h"
#include "geometry/tables.h"
#include "geometry/view.h"
#include "render/erasebox.h"
#include "render/list_and_clip.h"

namespace {

void StepAngle(std::int16_t& angle, std::int16_t step) {
  // A still axis skips the limit test as well, so its start value stays as set.
  if (step == 0) return;
  angle = static_cast<std::int16_t>(angle + step);
  if (angle >= kDegreesPerTurn) angle = 0;
}

}  // namespace

int PrepareViewing() {
  // Done first, so that a failure returns before the erase boxes are touched.
  if (ReserveListAndClip() != 0) return 1;
  EraseBoxVeryOld = kWholeScreenBox;
  EraseBoxOld = kWholeScreenBox;
  Create_lookup_tables();
  CalculateNormals();
  SetupLightSourceDefault();
  InitializeEraseBox();
  return 0;
}

void StartAngles(const ViewingMode& mode) {
  xangle = mode.startx;
  yangle = mode.starty;
  zangle = mode.startz;
}

void StepAngles(const ViewingMode& mode) {
  StepAngle(xangle, mode.stepx);
  StepAngle(yangle, mode.stepy);
  StepAngle(zangle, mode.stepz);
}
