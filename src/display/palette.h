// The viewer's three palettes and the DAC operations that show them: whole
// reads and writes, and fades to and from black timed by the retrace.
#pragma once

#include <cstdint>

// 256 entries of red, green, blue, each 0..63.
inline constexpr int kPaletteBytes = 768;

// The built-in colour ramps; faded in for every screen.
extern const std::uint8_t kalpalette[kPaletteBytes];
// The palette found at start, faded back in at exit.
extern std::uint8_t oldpalette[kPaletteBytes];
// All black and never changed: written to blank the screen at once. Not the
// palette on show, whatever its name says; the DAC alone holds that.
extern const std::uint8_t currentpalette[kPaletteBytes];

// Returns at the start of a vertical retrace (the next one when called
// during a retrace).
void WaitVerticalRetrace();
void GetPalette(std::uint8_t* palettebuffer);
// At once, without waiting.
void SetPalette(const std::uint8_t* palettebuffer);
// 64 steps from black to the buffer's palette; `speed` retraces before each
// step's write, none when speed <= 0.
void FadeInPalette(const std::uint8_t* palettebuffer, std::int16_t speed);
// 64 steps from the DAC's palette to black, timed as FadeInPalette.
void FadeOutPalette(std::int16_t speed);
