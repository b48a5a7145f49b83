// The viewer's palettes and fades. The DAC is reached only through its
// ports; the retrace is the input status register's bit, polled.
#include "display/palette.h"

#include "platform/pc/ports.h"
#include "platform/pc/trace.h"

namespace {

// Three bytes an entry make 256 * 3 = 768, which is kPaletteBytes, so the last index the loops
// below reach is 255 * 3 + 2 = 767.
constexpr int kEntries = 256;
// Values climb or fall by one per step and reach at most 63, so 64 steps
// always finish, and every fade takes the same time.
constexpr int kFadeSteps = 64;

// WaitVerticalRetrace returns at the start of a retrace, so calls in a row are a whole frame
// apart: a speed of 2 spaces the steps of a fade by about two frames.
void wait_retraces(std::int16_t speed) {
  for (std::int16_t i = 0; i < speed; ++i) WaitVerticalRetrace();
}

}  // namespace

// clang-format off
const std::uint8_t kalpalette[kPaletteBytes] = {
    // 0..15: the sixteen text colours
    0, 0, 0, 0, 0, 42, 0, 42, 0, 0, 42, 42,
    42, 0, 0, 42, 0, 42, 42, 21, 0, 42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63,
    63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63,
    // 16..47: ramp 1, grey
    50, 50, 50, 48, 48, 48, 47, 47, 47, 46, 46, 46,
    44, 44, 44, 43, 43, 43, 42, 42, 42, 40, 40, 40,
    39, 39, 39, 38, 38, 38, 36, 36, 36, 35, 35, 35,
    34, 34, 34, 32, 32, 32, 31, 31, 31, 30, 30, 30,
    28, 28, 28, 27, 27, 27, 26, 26, 26, 24, 24, 24,
    23, 23, 23, 22, 22, 22, 21, 21, 21, 19, 19, 19,
    18, 18, 18, 17, 17, 17, 15, 15, 15, 14, 14, 14,
    13, 13, 13, 11, 11, 11, 10, 10, 10, 9, 9, 9,
    // 48..79: ramp 2, red
    63, 16, 16, 62, 15, 15, 61, 14, 14, 60, 14, 14,
    60, 13, 13, 59, 13, 13, 58, 12, 12, 57, 12, 12,
    57, 11, 11, 56, 11, 11, 55, 10, 10, 54, 10, 10,
    54, 9, 9, 53, 9, 9, 52, 8, 8, 51, 8, 8,
    51, 7, 7, 50, 7, 7, 49, 7, 7, 49, 6, 6,
    48, 6, 6, 47, 5, 5, 46, 5, 5, 46, 5, 5,
    45, 4, 4, 44, 4, 4, 43, 3, 3, 43, 3, 3,
    42, 3, 3, 41, 2, 2, 40, 2, 2, 40, 2, 2,
    // 80..111: ramp 3, yellow
    63, 63, 0, 62, 62, 0, 62, 61, 0, 62, 61, 0,
    61, 60, 0, 61, 59, 0, 61, 59, 0, 60, 58, 0,
    60, 57, 0, 60, 57, 0, 59, 56, 0, 59, 56, 0,
    59, 55, 0, 58, 54, 0, 58, 54, 0, 58, 53, 0,
    57, 52, 0, 57, 52, 0, 57, 51, 0, 56, 51, 0,
    56, 50, 0, 56, 49, 0, 56, 49, 0, 55, 48, 0,
    55, 48, 0, 55, 47, 0, 54, 46, 0, 54, 46, 0,
    54, 45, 0, 53, 45, 0, 53, 44, 0, 53, 44, 0,
    // 112..143: ramp 4, blue
    24, 42, 63, 23, 41, 63, 22, 40, 63, 21, 38, 63,
    20, 37, 63, 20, 36, 63, 19, 35, 63, 18, 34, 63,
    17, 33, 63, 16, 32, 63, 16, 30, 63, 15, 29, 63,
    14, 28, 63, 13, 26, 63, 12, 25, 63, 12, 24, 63,
    11, 22, 63, 10, 21, 63, 9, 19, 63, 8, 18, 63,
    7, 16, 63, 7, 15, 63, 6, 13, 63, 5, 12, 63,
    4, 11, 63, 3, 9, 63, 3, 7, 63, 2, 5, 63,
    1, 4, 63, 1, 2, 63, 0, 1, 63, 0, 0, 63,
    // 144..175: ramp 5, purple
    50, 33, 55, 49, 31, 54, 49, 30, 54, 48, 29, 53,
    48, 27, 53, 47, 26, 52, 47, 25, 52, 46, 23, 51,
    46, 22, 50, 45, 21, 50, 45, 20, 49, 44, 18, 49,
    44, 17, 48, 44, 16, 48, 43, 15, 47, 43, 14, 47,
    43, 13, 46, 42, 12, 46, 42, 10, 45, 42, 9, 45,
    41, 8, 44, 41, 7, 44, 41, 6, 43, 41, 6, 43,
    40, 5, 42, 40, 4, 42, 40, 3, 41, 40, 2, 41,
    39, 1, 40, 39, 1, 40, 39, 0, 39, 39, 0, 39,
    // 176..207: ramp 6, green
    18, 49, 18, 17, 48, 17, 16, 47, 16, 15, 46, 15,
    14, 45, 14, 13, 45, 13, 13, 44, 13, 12, 43, 12,
    11, 42, 11, 10, 41, 10, 9, 41, 9, 9, 40, 9,
    8, 39, 8, 7, 38, 7, 7, 37, 7, 6, 37, 6,
    5, 36, 5, 5, 35, 5, 4, 34, 4, 4, 33, 4,
    3, 32, 3, 3, 32, 3, 2, 31, 2, 2, 30, 2,
    1, 29, 1, 1, 28, 1, 1, 28, 1, 1, 27, 1,
    0, 26, 0, 0, 25, 0, 0, 24, 0, 0, 24, 0,
    // 208..239: ramp 7, brown
    42, 28, 14, 41, 27, 14, 40, 27, 13, 40, 27, 13,
    39, 26, 13, 39, 26, 13, 38, 25, 13, 37, 25, 12,
    37, 25, 12, 36, 24, 12, 35, 24, 12, 35, 24, 12,
    34, 23, 11, 34, 23, 11, 33, 22, 11, 32, 22, 11,
    32, 22, 11, 31, 21, 10, 31, 21, 10, 30, 20, 10,
    29, 20, 10, 29, 20, 10, 28, 19, 9, 28, 19, 9,
    27, 18, 9, 26, 18, 9, 26, 18, 9, 25, 17, 8,
    24, 17, 8, 24, 16, 8, 23, 16, 8, 23, 16, 8,
    // 240..255: single colours, 255 white
    10, 49, 12, 10, 49, 23, 10, 49, 34, 10, 49, 45,
    10, 42, 49, 10, 31, 49, 10, 20, 49, 59, 47, 19,
    22, 10, 49, 33, 10, 49, 40, 40, 0, 49, 10, 43,
    49, 10, 32, 49, 10, 21, 49, 10, 10, 63, 63, 63,
};
// clang-format on

std::uint8_t oldpalette[kPaletteBytes] = {};
// The header's extern declaration gives this const array external linkage; without it a const at
// namespace scope would be private to this file.
const std::uint8_t currentpalette[kPaletteBytes] = {};

void WaitVerticalRetrace() {
  trace_line("retrace");
  // A retrace already under way is waited out, so the return is always at
  // the start of one.
  while (inportb(kInputStatus) & kRetraceBit) {
  }
  // With the bit now clear, the next time it is set is the start of a retrace. Neither loop has a
  // time limit, so the call returns only if the status bit keeps changing.
  while (!(inportb(kInputStatus) & kRetraceBit)) {
  }
}

// Fills all kPaletteBytes of the buffer, entry i at i * 3: entry 16 lands in bytes 48 to 50.
void GetPalette(std::uint8_t* palettebuffer) {
  for (int i = 0; i < kEntries; ++i) {
    // Writing the index puts the DAC at the red part of entry i, and the three reads after it step
    // through red, green and blue, so their order matters.
    outportb(kDacReadIndex, static_cast<std::uint8_t>(i));
    palettebuffer[i * 3] = inportb(kDacData);
    palettebuffer[i * 3 + 1] = inportb(kDacData);
    palettebuffer[i * 3 + 2] = inportb(kDacData);
  }
  trace_palette("get_palette", palettebuffer);
}

// The reverse of GetPalette, through the write index port. Values go out as they are, so keeping
// them in 0..63 is up to the caller.
void SetPalette(const std::uint8_t* palettebuffer) {
  for (int i = 0; i < kEntries; ++i) {
    outportb(kDacWriteIndex, static_cast<std::uint8_t>(i));
    outportb(kDacData, palettebuffer[i * 3]);
    outportb(kDacData, palettebuffer[i * 3 + 1]);
    outportb(kDacData, palettebuffer[i * 3 + 2]);
  }
  trace_palette("set_palette", palettebuffer);
}

// Each part climbs by one a step until it meets its own target, so darker parts arrive first: for
// 63, 42, 0 the green stops after step 42, the red after step 63, and the blue never moves. Black
// itself is not written; the first write already holds the values of step 1.
void FadeInPalette(const std::uint8_t* palettebuffer, std::int16_t speed) {
  std::uint8_t temppalette[kPaletteBytes] = {};
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int i = 0; i < kPaletteBytes; ++i) {
      if (temppalette[i] < palettebuffer[i]) ++temppalette[i];
    }
    // The wait comes before the write so that the new colours start going out as a retrace begins,
    // not in the middle of a visible frame.
    wait_retraces(speed);
    SetPalette(temppalette);
  }
}

void FadeOutPalette(std::int16_t speed) {
  std::uint8_t temppalette[kPaletteBytes] = {};
  // The fade starts from what the DAC holds now, so it also works from a palette that was only
  // partly faded in.
  GetPalette(temppalette);
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int i = 0; i < kPaletteBytes; ++i) {
      // The test keeps a part that has reached 0 from wrapping round to 255. A part at 42 is black
      // after step 42 and stays so for the other 22.
      if (temppalette[i] > 0) --temppalette[i];
    }
    wait_retraces(speed);
    SetPalette(temppalette);
  }
}
