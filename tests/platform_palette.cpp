// The viewer's palettes and fades on the emulated DAC, watched through the
// trace: each fade step's write is a `set_palette HASH` line, so the palette
// after step k is checked by hashing what it must be.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/palette.h"
#include "platform/host.h"
#include "platform/pc/ports.h"
#include "platform/vga.h"
#include "support/trace_capture.h"

namespace {

using Palette = std::array<std::uint8_t, kPaletteBytes>;
using kaltest::TraceCapture;

// Expected palettes are worked out by plain arithmetic, hashed here and compared as text with the
// lines a TraceCapture took. The DAC's final contents are compared byte for byte as well, and the
// retrace counter is read before and after, so a test looks at differences and not at totals left
// by earlier tests.
std::string Hash(const Palette& p) { return kaltest::Fnv1aHex(p.data(), p.size()); }

// Needs kPaletteBytes readable bytes at the pointer. The result is a snapshot, so later writes to
// the DAC or the source don't change it.
Palette Copy(const std::uint8_t* bytes) {
  Palette p{};
  std::copy(bytes, bytes + kPaletteBytes, p.begin());
  return p;
}

Palette Filled(std::uint8_t value) {
  Palette p{};
  p.fill(value);
  return p;
}

// Distinct values in every byte, so a byte read from the wrong place shows.
Palette Pattern() {
  Palette p{};
  // 37 shares no factor with 64, so any 64 bytes in a row take each value from 0 to 63 once: 11,
  // 48, 21, 58 and so on. The values stay within what a DAC component holds.
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 37 + 11) % 64);
  return p;
}

Palette Dac() { return Copy(vga::dac()); }

// What a fade must write at each of its 64 steps, given the palette after
// step k, as lines of the trace.
std::vector<std::string> FadeLines(int speed, Palette (*after)(const Palette&, int),
                                   const Palette& palette) {
  std::vector<std::string> lines;
  // Steps count from 1 because each write shows the palette after its change. Speed 2 gives two
  // retraces and a write per step, 192 lines in all; speed 0 gives the 64 writes alone.
  for (int k = 1; k <= 64; ++k) {
    for (int i = 0; i < speed; ++i) lines.push_back("retrace");
    lines.push_back("set_palette " + Hash(after(palette, k)));
  }
  return lines;
}

// Each component climbs with k and stops at its target: a target of 42 is 10 at step 10, and 42
// from step 42 to the end. What the screen showed before plays no part.
Palette FadedIn(const Palette& target, int k) {
  Palette p{};
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = static_cast<std::uint8_t>(std::min<int>(k, target[i]));
  }
  return p;
}

// Each component falls by one a step and rests at 0: 42 is 32 at step 10 and 0 from step 42 on.
// The clamp is done in int, before the cast, since a negative value would wrap to a bright one.
Palette FadedOut(const Palette& start, int k) {
  Palette p{};
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = static_cast<std::uint8_t>(std::max<int>(0, start[i] - k));
  }
  return p;
}

// The parameter is the speed, in retraces waited before each write.
class Fade : public ::testing::TestWithParam<int> {};

TEST_P(Fade, InTakes64StepsOfSpeedRetracesThenAWrite) {
  const int speed = GetParam();
  // A bright screen to start from, so a component the fade failed to write would stay at 63 and
  // show.
  SetPalette(Filled(63).data());
  const Palette target = Copy(kalpalette);
  const std::uint64_t retraces_before = host::retrace_count();
  // Begun after SetPalette, whose own trace line would otherwise come first in the list.
  TraceCapture capture;
  FadeInPalette(kalpalette, static_cast<std::int16_t>(speed));
  // Negative speeds are expected to act as 0: 64 writes and no retrace.
  EXPECT_EQ(capture.Lines(), FadeLines(std::max(speed, 0), FadedIn, target));
  EXPECT_EQ(host::retrace_count() - retraces_before,
            64u * static_cast<unsigned>(std::max(speed, 0)));
  EXPECT_EQ(Dac(), target);
}

TEST_P(Fade, OutReadsTheDacThenTakes64Steps) {
  const int speed = GetParam();
  const Palette start = Pattern();
  SetPalette(start.data());
  const std::uint64_t retraces_before = host::retrace_count();
  TraceCapture capture;
  FadeOutPalette(static_cast<std::int16_t>(speed));
  std::vector<std::string> expected = FadeLines(std::max(speed, 0), FadedOut, start);
  // The fade out is given no palette, so it has to read its start from the DAC; that one read
  // comes before the first wait.
  expected.insert(expected.begin(), "get_palette " + Hash(start));
  EXPECT_EQ(capture.Lines(), expected);
  EXPECT_EQ(host::retrace_count() - retraces_before,
            64u * static_cast<unsigned>(std::max(speed, 0)));
  EXPECT_EQ(Dac(), Filled(0));
}

// 0 and below wait not at all; the most negative speed must not wrap into a
// long wait.
INSTANTIATE_TEST_SUITE_P(Speeds, Fade, ::testing::Values(1, 2, 0, -1, -32768));

TEST(FadeIn, ToAllSixtyThreeClimbsOneLevelPerStepAndEndsWhite) {
  const Palette white = Filled(63);
  SetPalette(Filled(0).data());
  TraceCapture capture;
  FadeInPalette(white.data(), 1);
  const std::vector<std::string> lines = capture.Lines();
  // Must stop the test on failure, as the loop indexes up to 127. At speed 1 the lines alternate:
  // step k has its retrace at 2k - 2 and its write at 2k - 1.
  ASSERT_EQ(lines.size(), 128u);
  for (int k = 1; k <= 64; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(lines[static_cast<std::size_t>(2 * k - 1)],
              "set_palette " + Hash(Filled(static_cast<std::uint8_t>(std::min(k, 63)))));
  }
  EXPECT_EQ(Dac(), white);
}

TEST(FadeIn, ToBlackWritesBlackSixtyFourTimes) {
  SetPalette(Pattern().data());
  TraceCapture capture;
  // currentpalette is all zeros here, so every step's minimum is 0 whatever the DAC held.
  FadeInPalette(currentpalette, 1);
  const std::vector<std::string> lines = capture.Lines();
  const auto writes = std::count(lines.begin(), lines.end(), "set_palette " + Hash(Filled(0)));
  EXPECT_EQ(writes, 64);
  EXPECT_EQ(lines.size(), 128u);
}

TEST(FadeIn, BegunOnABrightScreenFirstDropsEveryValueToZeroOrOne) {
  SetPalette(Filled(63).data());
  TraceCapture capture;
  FadeInPalette(kalpalette, 1);
  const std::vector<std::string> lines = capture.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "retrace");
  // After step 1 a component is min(1, target): 0 where the target is 0, else 1.
  EXPECT_EQ(lines[1], "set_palette " + Hash(FadedIn(Copy(kalpalette), 1)));
}

TEST(FadeIn, OnlyReadsItsTarget) {
  Palette target = Pattern();
  const Palette before = target;
  // Speed 0 leaves out the waits, which don't matter here.
  FadeInPalette(target.data(), 0);
  EXPECT_EQ(target, before);
}

TEST(FadeOut, OfABlackScreenStillTakesSixtyFourStepsAndRetraces) {
  SetPalette(currentpalette);
  const std::uint64_t retraces_before = host::retrace_count();
  TraceCapture capture;
  FadeOutPalette(1);
  const std::vector<std::string> lines = capture.Lines();
  EXPECT_EQ(host::retrace_count() - retraces_before, 64u);
  // Counted by content and not by position, because the trace also holds the line for reading the
  // DAC. The fade doesn't stop early when nothing is left to darken.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "set_palette " + Hash(Filled(0))), 64);
}

TEST(WaitVerticalRetrace, EachCallIsOneRetraceAndOneTraceLine) {
  TraceCapture capture;
  const std::uint64_t before = host::retrace_count();
  for (int i = 0; i < 5; ++i) WaitVerticalRetrace();
  EXPECT_EQ(host::retrace_count() - before, 5u);
  EXPECT_EQ(capture.Lines(), std::vector<std::string>(5, "retrace"));
}

TEST(WaitVerticalRetrace, CalledDuringARetraceReturnsAtTheNextOne) {
  // Poll the status port until it reports a retrace: we are now inside one.
  while (!(inportb(0x3DA) & 8)) {
  }
  // Taken after the polling, so the retrace that the loop found isn't counted. A wait satisfied by
  // the retrace already under way would leave the difference at 0.
  const std::uint64_t before = host::retrace_count();
  WaitVerticalRetrace();
  EXPECT_EQ(host::retrace_count() - before, 1u);
}

TEST(GetSetPalette, RoundTripLeavesTheDacUnchanged) {
  const Palette start = Pattern();
  SetPalette(start.data());
  EXPECT_EQ(Dac(), start);
  Palette read{};
  GetPalette(read.data());
  EXPECT_EQ(read, start);
  // Writes back what was read: a shift or scaling in either direction would change the DAC.
  SetPalette(read.data());
  EXPECT_EQ(Dac(), start);
}

TEST(GetSetPalette, TraceTheHashOfWhatTheyMoved) {
  const Palette start = Pattern();
  TraceCapture capture;
  SetPalette(start.data());
  Palette read{};
  GetPalette(read.data());
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"set_palette " + Hash(start), "get_palette " + Hash(start)}));
}

struct Entry {
  int index;
  std::uint8_t r, g, b;
};

// Spot checks that say which entry is wrong, where the hash of the whole table can only say that
// something is.
TEST(Kalpalette, TellingEntries) {
  const Entry entries[] = {
      {0, 0, 0, 0},      {1, 0, 0, 42},     {2, 0, 42, 0},     {3, 0, 42, 42},    {4, 42, 0, 0},
      {5, 42, 0, 42},    {6, 42, 21, 0},    {7, 42, 42, 42},   {8, 21, 21, 21},   {9, 21, 21, 63},
      {10, 21, 63, 21},  {11, 21, 63, 63},  {12, 63, 21, 21},  {13, 63, 21, 63},  {14, 63, 63, 21},
      {15, 63, 63, 63},  {16, 50, 50, 50},  {47, 9, 9, 9},     {48, 63, 16, 16},  {79, 40, 2, 2},
      {80, 63, 63, 0},   {111, 53, 44, 0},  {112, 24, 42, 63}, {143, 0, 0, 63},   {144, 50, 33, 55},
      {175, 39, 0, 39},  {176, 18, 49, 18}, {207, 0, 24, 0},   {208, 42, 28, 14}, {239, 23, 16, 8},
      {240, 10, 49, 12}, {247, 59, 47, 19}, {255, 63, 63, 63},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.index);
    // Three bytes an entry, in the order red, green, blue: entry 9 starts at byte 27.
    const std::uint8_t* rgb = kalpalette + e.index * 3;
    EXPECT_EQ(rgb[0], e.r);
    EXPECT_EQ(rgb[1], e.g);
    EXPECT_EQ(rgb[2], e.b);
  }
}

// Computed once, by a short script of its own, from the table of the
// palette's 256 entries that kalpalette was typed in from; any byte that
// drifts changes it.
TEST(Kalpalette, AllBytesMatchTheGoldenHash) {
  EXPECT_EQ(kaltest::Fnv1aHex(kalpalette, kPaletteBytes), "517da8394dcb0de3");
}

TEST(Kalpalette, EveryValueFitsTheDac) {
  // A VGA DAC component has six bits, so 63 is the most it can hold.
  EXPECT_LE(*std::max_element(kalpalette, kalpalette + kPaletteBytes), 63);
  // The fades to and from black above use currentpalette as their black and rely on this.
  EXPECT_EQ(Copy(currentpalette), Filled(0));
}

}  // namespace
