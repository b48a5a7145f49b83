// The exporter's option checks: the numbers read as the viewer's prompts read
// them, with the answers the prompts ignore refused, and the names of the
// outputs with their number places.
#include <gtest/gtest.h>

#include <string>

#include "export/name_pattern.h"
#include "export/settings.h"

namespace {

// Text is accepted only when all of it reads as one number: "12abc" and "1.5" are refused, while
// the spaces in " 12 " are allowed. The prefix picks the base, so "0x100" is 16 * 16 = 256 and
// "0400" is octal 4 * 64 = 256. The result must fit 16 signed bits, so 32767 passes and 32768 is
// refused.
TEST(ExportSettings, DistanceAsThePromptReadsIt) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"300", true, 300},
      {"-50", true, -50},
      {"0x100", true, 256},
      {"0400", true, 256},
      {" 12 ", true, 12},
      {"32767", true, 32767},
      {"-32768", true, -32768},
      {"0", true, 0},
      {"32768", false, 0},
      {"-32769", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"abc", false, 0},
      {"12abc", false, 0},
      {"1.5", false, 0},
      {"0x", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No accepted row yields 7, so finding it afterwards shows that a refusal left the caller's
    // value alone.
    std::int16_t d = 7;
    std::string err;
    EXPECT_EQ(exporter::parse_distance(c.text, d, err), c.ok) << err;
    EXPECT_EQ(d, c.ok ? c.value : 7);
    // The error text is filled exactly when the parse fails.
    EXPECT_EQ(err.empty(), c.ok);
  }
}

// Only the direction of the three numbers counts: it is scaled to length 65536 and x changes sign.
// For "10,10,10" each part is 65536 / sqrt(3) = 37837, so x is -37837; "0,0,5e2" gives z = 65536
// whatever its length. A zero vector has no direction and is refused, as are infinities and NaN.
TEST(ExportSettings, LightAsThePromptsReadIt) {
  struct Case {
    const char* text;
    bool ok;
    LightSourceTYPE light;
  };
  const Case cases[] = {
      // The viewer's default, as SetupLightSourceDefault makes it.
      {"10,10,10", true, {-37837, 37837, 37837}},
      {"1, 1 ,1", true, {-37837, 37837, 37837}},
      {"-1,0,0", true, {65536, 0, 0}},
      {"0,0,5e2", true, {0, 0, 65536}},
      {"0,0,0", false, {}},
      {"0,-0,0.0", false, {}},
      {"1e-320,0,0", true, {-65536, 0, 0}},  // tiny, but it has a direction
      {"inf,1,1", false, {}},
      {"nan,1,1", false, {}},
      {"1,2", false, {}},
      {"1,2,3,4", false, {}},
      {"1;2;3", false, {}},
      {"x,1,1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LightSourceTYPE light{1, 2, 3};
    std::string err;
    EXPECT_EQ(exporter::parse_light(c.text, light, err), c.ok) << err;
    // A refused row must leave the starting light, which no accepted row produces.
    const LightSourceTYPE want = c.ok ? c.light : LightSourceTYPE{1, 2, 3};
    EXPECT_EQ(light.x, want.x);
    EXPECT_EQ(light.y, want.y);
    EXPECT_EQ(light.z, want.z);
  }
}

TEST(ExportSettings, Modes) {
  struct Case {
    const char* text;
    bool ok;
    exporter::Mode mode;
  };
  using exporter::Mode;
  for (const Case& c :
       {Case{"x", true, Mode::X}, Case{"Y", true, Mode::Y}, Case{"z", true, Mode::Z},
        Case{"A", true, Mode::All}, Case{"b", false, Mode::X}, Case{"xy", false, Mode::X},
        Case{"", false, Mode::X}}) {
    SCOPED_TRACE(c.text);
    Mode mode = Mode::X;
    std::string err;
    EXPECT_EQ(exporter::parse_mode(c.text, mode, err), c.ok);
    // Refused rows list Mode::X, the value the mode started with, so this also checks that a
    // refusal changes nothing.
    EXPECT_EQ(mode, c.mode);
  }
}

TEST(ExportSettings, OutputKindsAndNumberPlaces) {
  using exporter::OutputKind;
  struct Case {
    const char* name;
    bool ok;
    OutputKind kind;
    // Stays empty for the other kinds, where it is never compared.
    const char* frame_7;  // the name of frame 7, for a sequence
  };
  const Case cases[] = {
      {"-", true, OutputKind::PpmStream, ""},
      {"spin.gif", true, OutputKind::Gif, ""},
      {"SPIN.GIF", true, OutputKind::Gif, ""},
      {"spin%d.gif", true, OutputKind::Gif, ""},
      {"one.png", true, OutputKind::PngSingle, ""},
      {"f%d.png", true, OutputKind::PngSequence, "f7.png"},
      {"f%04d.png", true, OutputKind::PngSequence, "f0007.png"},
      {"f%3d.png", true, OutputKind::PngSequence, "f  7.png"},
      {"f{frame}.png", true, OutputKind::PngSequence, "f7.png"},
      {"100%%-{frame}.png", true, OutputKind::PngSequence, "100%-7.png"},
      {"dir{frame}/x.PNG", true, OutputKind::PngSequence, "dir7/x.PNG"},
      {"f%s.png", false, OutputKind::Gif, ""},
      {"f%.png", false, OutputKind::Gif, ""},
      {"f%x.png", false, OutputKind::Gif, ""},
      {"f%d-%d.png", false, OutputKind::Gif, ""},
      {"f{frame}%d.png", false, OutputKind::Gif, ""},
      {"f%010d.png", false, OutputKind::Gif, ""},
      {"spin.jpg", false, OutputKind::Gif, ""},
      {"spin", false, OutputKind::Gif, ""},
      {"", false, OutputKind::Gif, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exporter::Output out;
    std::string err;
    ASSERT_EQ(exporter::parse_output(c.name, out, err), c.ok) << err;
    EXPECT_EQ(err.empty(), c.ok);
    // The kind in a refused row is only a filler, so nothing past the error text is compared.
    if (!c.ok) continue;
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.name, c.name);
    // The number place matters for PNG names alone: "spin%d.gif" is one GIF whose name keeps its
    // "%d".
    EXPECT_EQ(out.pattern.has_value(), c.kind == OutputKind::PngSequence);
    if (out.pattern.has_value()) {
      // The width pads as printf does: "%04d" gives "0007", "%3d" gives two spaces and a 7, and
      // "%%" becomes a single percent sign.
      EXPECT_EQ(out.pattern->name(7), c.frame_7);
    }
  }
}

}  // namespace
