// kal-import --check: the warnings about object files that the loader reads
// without a word but that are not what their writer meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/check.h"
#include "support/kal_process.h"

namespace {

// Eight corners of a cube of side 20 and its six faces, each clockwise seen
// from outside (the sample cube's order).
const std::string kCubeVertices =
    "8,\n"
    "-10,-10,-10,\n-10,-10,10,\n-10,10,-10,\n-10,10,10,\n"
    "10,-10,-10,\n10,-10,10,\n10,10,-10,\n10,10,10,\n";
const std::string kCubeFaces[6] = {"4, 4,6,7,5, 2,\n", "4, 0,1,3,2, 4,\n", "4, 2,3,7,6, 3,\n",
                                   "4, 0,4,5,1, 6,\n", "4, 1,5,7,3, 1,\n", "4, 0,2,6,4, 5,\n"};

// The count is taken from the list, so it is right for the faces given; a test that wants a wrong
// count or surplus numbers builds or appends that text itself.
std::string Cube(const std::vector<std::string>& faces) {
  std::string text = kCubeVertices + std::to_string(faces.size()) + ",\n";
  for (const std::string& f : faces) text += f;
  return text;
}

std::vector<std::string> AllFaces() { return {std::begin(kCubeFaces), std::end(kCubeFaces)}; }

// Turns each face to look the other way by reversing its corners; the corner count and the colour
// stay in place. It works on its own copy, so the caller's faces are unchanged.
std::vector<std::string> Reversed(std::vector<std::string> faces) {
  for (std::string& f : faces) {
    // "4, a,b,c,d, k," -> "4, d,c,b,a, k,"
    const std::size_t open = f.find(", ") + 2;
    // The last comma followed by a space stands before the colour. The line's final comma is
    // followed by a line end, so it does not match.
    const std::size_t close = f.rfind(", ");
    std::string corners = f.substr(open, close - open);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The last corner has no comma after it, so its end is taken as the size of the text and the
    // next start is one past that, which ends the loop. For "4,6,7,5" the starts are 0, 2, 4, 6
    // and then 8.
    while (start <= corners.size()) {
      const std::size_t comma = std::min(corners.find(',', start), corners.size());
      // Inserting at the front is what reverses the order.
      parts.insert(parts.begin(), corners.substr(start, comma - start));
      start = comma + 1;
    }
    std::string joined;
    for (const std::string& p : parts) joined += (joined.empty() ? "" : ",") + p;
    f = f.substr(0, open) + joined + f.substr(close);
  }
  return faces;
}

struct Expected {
  // Counted from 1, in the text given to the check.
  int line;
  // A part of the warning's text, so the rest of the wording may change without breaking the row.
  const char* says;
};

TEST(Check, WarnsAboutTheTrapsWhereTheyAre) {
  std::vector<std::string> one_turned = AllFaces();
  one_turned[2] = Reversed({one_turned[2]})[0];
  struct Case {
    const char* what;
    std::string text;
    std::vector<Expected> warnings;
  };
  const Case cases[] = {
      {"clean: the cube", Cube(AllFaces()), {}},
      {"clean: a square with comments and blank lines",
       "* one square\n\n4,\n-10,0,10,  10,0,10,  10,0,-10,  -10,0,-10,\n1,\n* its face\n4, "
       "0,1,2,3, "
       "2,\n",
       {}},
      {"each count on its own line",
       "3\n0,0,0,\n10,0,0,\n0,0,10,\n1,\n3, 0,1,2, 1,\n",
       {{1, "number (lines 1-2): \"3 0\" reads as 30"},
        {1, "promises 30 vertices, but the file ends after 4"}}},
      {"numbers separated by spaces",
       "3, 0 0 0, 10,0,0, 0,0,10, 1, 3, 0,1,2, 1,\n",
       {{1, "number: \"0 0 0\" reads as 0"},
        {1, "3 numbers follow the last polygon"},
        {1, "vertices 0..2 are used by no polygon"}}},
      {"every number separated by a space or a line end",
       "3\n0 0 0\n10 0 0\n0 0 10\n1\n3 0 1 2 1\n",
       {{1, "\"3 0 0 0 10 0 0 0 0 10 1 3 0 1 2 1\" reads as one number of 18 digits"},
        {1, "the viewer refuses this file: a number outside -32768..32767"}}},
      {"a comment inside a number",
       "1* one\n2,",
       {{1, "\"1 2\" reads as 12"}, {1, "promises 12 vertices, but the file ends after 0"}}},
      {"fewer polygons than counted",
       kCubeVertices + "7,\n" + kCubeFaces[0] + kCubeFaces[1],
       {{10, "promises 7 polygons, but the file ends after 2"}}},
      {"a polygon cut short",
       kCubeVertices + "1,\n4, 0,1,3,",
       {{11, "polygon 0 promises 4 corners and a colour, but the file ends after 3 numbers"}}},
      {"more numbers than the counts take",
       Cube(AllFaces()) + "4, 0,1,2,3, 1,\n",
       {{17, "6 numbers follow the last polygon"}}},
      {"a plus sign",
       "3, 0,0,0, 10,0,0, 0,0,+10, 1, 3, 0,1,2, 1,\n",
       {{1, "'+' where a number should begin reads as 0"},
        {1, "the viewer refuses this file: polygon 0 has 1 corners"}}},
      {"a concave polygon",
       "6,\n0,0,0,\n20,0,0,\n20,0,10,\n10,0,10,\n10,0,20,\n0,0,20,\n1,\n6, 0,5,4,3,2,1, 1,\n",
       {{9, "polygon 0 is not convex"}}},
      {"a polygon that is not flat",
       "4,\n0,0,0,\n20,0,0,\n20,8,20,\n0,0,20,\n1,\n4, 0,3,2,1, 1,\n",
       {{7, "polygon 0 is not flat"}}},
      {"one face turned inward on a closed cube",
       Cube(one_turned),
       {{13, "polygon 2 faces inward on a closed surface"}}},
      {"a cube inside out",
       Cube(Reversed(AllFaces())),
       {{11, "the closed surface of polygons 0..5 (6 polygons) faces inward"}}},
      {"unused vertices", Cube({kCubeFaces[0]}), {{2, "vertices 0..3 are used by no polygon"}}},
      {"a colour that is no ramp",
       "3, 0,0,0, 10,0,0, 0,0,10, 1, 3, 0,2,1, 9,",
       {{1, "colour 9, not one of the ramps"}}},
      {"a refusal ends the check",
       "3, 0,0,0, 10,0,0, 0,0,10, 1, 3, 0,1,7, 1,\n",
       {{1, "the viewer refuses this file: vertex number 7"}}},
      {"a number too large", "40000,", {{1, "outside -32768..32767"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<kalimport::Warning> got = kalimport::CheckObjectText(c.text);
    // The counts must agree before the loop, which indexes both lists by the same number. Warnings
    // are matched by position, so their order is checked too, and a clean row must give none.
    ASSERT_EQ(got.size(), c.warnings.size()) << (got.empty() ? "" : got[0].text);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].line, c.warnings[i].line) << got[i].text;
      EXPECT_NE(got[i].text.find(c.warnings[i].says), std::string::npos) << got[i].text;
    }
  }
}

// Corners 0, 1 and 2 lie at x = 0, 10 and 20 on one edge, so the cross product of their sides is
// zero and they give no facing, though the polygon itself is flat and convex. That must be the
// only warning.
TEST(Check, ThePolygonsFirstThreeCornersOnALine) {
  // A triangle with a fourth corner on one edge, listed from that edge.
  const std::string text = "4,\n0,0,0,\n10,0,0,\n20,0,0,\n10,0,10,\n1,\n4, 0,1,2,3, 1,\n";
  const std::vector<kalimport::Warning> got = kalimport::CheckObjectText(text);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].text.find("first three corners are on one line"), std::string::npos);
}

TEST(Check, TheSampleObjectsAreClean) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KAL_SOURCE_DIR) + "/objects")) {
    // The comparison is case-sensitive, and files with another extension are skipped.
    if (entry.path().extension() != ".K04") continue;
    SCOPED_TRACE(entry.path().string());
    const std::vector<kalimport::Warning> got =
        kalimport::CheckObjectText(kaltest::ReadFile(entry.path().string()));
    // The message after the check is evaluated only on failure, so got[0] is not touched when the
    // list is empty.
    EXPECT_TRUE(got.empty()) << got.size() << " warnings, first: " << got[0].text;
  }
}

TEST(Check, TheToolPrintsFileLineWarningAndExitsOneWhenItWarned) {
  const std::string dir = kaltest::MakeTempDir("check");
  const std::string trap = dir + "/trap.K04";
  // The first line lacks its comma, so the 3 runs into the 0 of the next line and the vertex count
  // reads as 30.
  kaltest::WriteFile(trap, "3\n0,0,0,\n10,0,0,\n0,0,10,\n1,\n3, 0,1,2, 1,\n");
  kaltest::KalOptions o;
  o.binary = KAL_IMPORT_BINARY;
  o.with_trace = false;
  o.args = {"--check", trap};
  const kaltest::KalRun warned = kaltest::RunKal(o);
  EXPECT_EQ(warned.status, 1);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // file, line, then the warning.
  EXPECT_EQ(warned.out.rfind(trap + ":1: warning: white space inside a number", 0), 0u)
      << warned.out;
  EXPECT_EQ(warned.err, "");
  // With -q the warnings are no longer printed, but the exit status must still tell a script that
  // there were some.
  o.args = {"-q", "--check", trap};
  const kaltest::KalRun quiet = kaltest::RunKal(o);
  EXPECT_EQ(quiet.status, 1) << "the status alone";
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");

  o.args = {"--check", std::string(KAL_SOURCE_DIR) + "/objects/cube.K04"};
  const kaltest::KalRun clean = kaltest::RunKal(o);
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");

  // An unreadable file exits with 1 as well, so the status alone does not tell it from a file with
  // warnings; the message on standard error does, since warnings go to standard output.
  o.args = {"--check", dir + "/missing.K04"};
  const kaltest::KalRun missing = kaltest::RunKal(o);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "kal-import: " + dir + "/missing.K04: cannot read it: No such file or directory\n");
}

}  // namespace
