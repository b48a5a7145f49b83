// Whole frames drawn into the recording kit: the erase boxes, the fans of
// triangles, the debug overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "geometry/view.h"
#include "model/loader.h"
#include "model/object.h"
#include "platform/pc/modex.h"
#include "recording_kit/recording_kit.h"
#include "recording_kit/test_object.h"
#include "render/erasebox.h"
#include "render/frame.h"
#include "render/list_and_clip.h"
#include "render/overlay.h"
#include "render/polylist.h"

namespace {

using Lines = std::vector<std::string>;

class Frame : public testing::Test {
 protected:
  void SetUp() override {
    // With the overlay off, a frame's lines hold only the clearing and the triangles; DebugOverlay
    // switches it on for itself.
    debug_mode = 0;
    x_set_doublebuffer(240);
    ClearRecording();
  }
  void TearDown() override {
    // These globals outlive the test, so they are put back here; a leftover angle or distance
    // would move the pixels the next test expects.
    debug_mode = KAL_DEBUG_MODE;
    ReleaseListAndClip();
    FreeObject();
    distance = kDefaultDistance;
    xangle = yangle = zangle = 0;
  }
  static void LoadSquare() {
    ASSERT_EQ(LoadObject(WriteTempFile("square.K04", kSquareFile).c_str()), 0);
    StartViewing();
  }
  // One frame as the viewing modes draw it: the frame, then the flip.
  static Lines DrawFrame() {
    // The recording is emptied first, so the result holds this frame alone. The lines are copied
    // before the flip, which makes the other page the hidden one.
    ClearRecording();
    ShowObject();
    Lines lines = RecordedLines();
    x_page_flip(0, 0);
    return lines;
  }
};

TEST_F(Frame, SquareOverFourFrames) {
  LoadSquare();
  // The first two frames clear their whole page; later ones the box of the
  // frame two before, which the change of distance tells apart.
  const Lines first = DrawFrame();
  // Four corners make a fan of two triangles, 0 1 2 and 0 2 3. The number 19200 in each line is
  // the offset of the page being drawn.
  EXPECT_EQ(first,
            (Lines{"rect_fill 0 0 320 240 19200 0", "triangle 150 110 170 110 170 130 54 19200",
                   "triangle 150 110 170 130 150 130 54 19200"}));
  // At this distance the square reaches 20 pixels from the centre instead of 10, so the second
  // frame leaves a box that cannot be mistaken for the first one's.
  distance = 128;
  const Lines second = DrawFrame();
  EXPECT_EQ(second, (Lines{"rect_fill 0 0 320 240 0 0", "triangle 140 100 180 100 180 140 54 0",
                           "triangle 140 100 180 140 140 140 54 0"}));
  distance = kDefaultDistance;
  const Lines third = DrawFrame();
  // The square's last column was 170; the gathered box ends one further, at 171, and rect_fill
  // takes the edge after that, 172.
  EXPECT_EQ(third.front(), "rect_fill 150 110 172 132 19200 0");
  const Lines fourth = DrawFrame();
  EXPECT_EQ(fourth.front(), "rect_fill 140 100 182 142 0 0");
  EXPECT_EQ(fourth.size(), 3u);
}

TEST_F(Frame, CubeFacingTheViewer) {
  BuildObject(kCubeVertices, kCubePolygons);
  StartViewing();
  // Only the face toward the viewer is drawn; the sides are seen from inside.
  EXPECT_EQ(DrawFrame(),
            (Lines{"rect_fill 0 0 320 240 19200 0", "triangle 149 109 170 109 170 130 22 19200",
                   "triangle 149 109 170 130 149 130 22 19200"}));
  // This frame is drawn only to get to the third one, which clears the box that the first left
  // behind.
  DrawFrame();
  EXPECT_EQ(DrawFrame().front(), "rect_fill 149 109 172 132 19200 0");
}

// A spinning cube, frame after frame: painted far to near, each listed face
// as the fan of its own corners in its own colour, on the page being drawn,
// after clearing the box of two frames before.
TEST_F(Frame, SpinningCube) {
  BuildObject(kCubeVertices, kCubePolygons);
  StartViewing();
  // Seeding with two whole-screen boxes lets the first two frames follow the same rule as the
  // rest: the box to clear is the one two places from the end.
  std::vector<EraseBoxTYPE> boxes = {kWholeScreenBox, kWholeScreenBox};
  for (int frame = 0; frame < 120; ++frame) {
    // The remainder keeps each angle within 0..359, the degrees the angle tables cover.
    xangle = static_cast<std::int16_t>((xangle + 3) % 360);
    yangle = static_cast<std::int16_t>((yangle + 2) % 360);
    zangle = static_cast<std::int16_t>((zangle + 3) % 360);
    // The offset has to be read before DrawFrame, whose closing flip changes it.
    const std::uint16_t page = HiddenPageOffs;
    const Lines lines = DrawFrame();
    const EraseBoxTYPE& old = boxes[boxes.size() - 2];
    ASSERT_EQ(lines.front(), "rect_fill " + std::to_string(old.left) + " " +
                                 std::to_string(old.top) + " " + std::to_string(old.right + 1) +
                                 " " + std::to_string(old.bottom + 1) + " " + std::to_string(page) +
                                 " 0");
    Lines expected = {lines.front()};
    // A turning cube shows at least one face and never more than three, so other counts mean that
    // hidden faces were listed or visible ones dropped.
    ASSERT_GE(PolygonList.NumOfPolygons, 1);
    ASSERT_LE(PolygonList.NumOfPolygons, 3);
    for (int i = 0; i < PolygonList.NumOfPolygons; ++i) {
      const PolygonTYPE& p = PolygonList.Polygon[i];
      if (i > 0) {
        // Points in front of the viewer have negative z, so a smaller zcenter is farther away and
        // has to be painted earlier.
        ASSERT_LE(PolygonList.Polygon[i - 1].zcenter, p.zcenter);
      }
      // A polygon of n corners gives n - 2 triangles, all sharing corner 0.
      for (int j = 0; j < p.NumOfVertices - 2; ++j) {
        std::string t = "triangle";
        for (const int k : {0, j + 1, j + 2}) {
          t += " " + std::to_string(p.Vertex[k]->sx) + " " + std::to_string(p.Vertex[k]->sy);
        }
        expected.push_back(t + " " + std::to_string(p.Color) + " " + std::to_string(page));
      }
    }
    ASSERT_EQ(lines, expected) << "frame " << frame;
    // Drawing has already moved this frame's box into EraseBoxOld, so it is recorded here as the
    // clear expected two frames later.
    boxes.push_back(EraseBoxOld);
  }
}

TEST_F(Frame, FanOfFivePoints) {
  BuildScreenObject({{100, 50, -5}, {150, 60, -5}, {160, 100, -5}, {120, 130, -5}, {80, 100, -5}},
                    {{{0, 1, 2, 3, 4}, 0}});
  // StartViewing is not called here, so the test reserves the list itself before MakePolygonList
  // fills it.
  ASSERT_EQ(ReserveListAndClip(), 0);
  Object.Polygon[0].Color = 77;
  MakePolygonList();
  ZSort();
  DrawPolygonList();
  EXPECT_EQ(RecordedLines("triangle"), (Lines{"triangle 100 50 150 60 160 100 77 19200",
                                              "triangle 100 50 160 100 120 130 77 19200",
                                              "triangle 100 50 120 130 80 100 77 19200"}));
}

TEST_F(Frame, EmptyListStillClearsAndGathers) {
  // On screen these corners run the opposite way round from the square's, so the polygon faces
  // away and is not listed.
  BuildScreenObject({{100, 50, -5}, {200, 150, -5}, {200, 50, -5}}, {{{0, 1, 2}, 1}});
  ASSERT_EQ(ReserveListAndClip(), 0);
  EraseBoxVeryOld = {10, 20, 30, 40};
  EraseBoxOld = {1, 2, 3, 4};
  MakePolygonList();
  ASSERT_EQ(PolygonList.NumOfPolygons, 0);
  ZSort();
  DrawPolygonList();
  // The oldest box, top 10, bottom 20, left 30, right 40, is the one cleared, with 1 added to its
  // right and bottom edges.
  EXPECT_EQ(RecordedLines(), (Lines{"rect_fill 30 10 41 21 19200 0"}));
  const EraseBoxTYPE shifted = EraseBoxVeryOld;
  EXPECT_EQ(shifted.top, 1);
  EXPECT_EQ(shifted.right, 4);
  // The new box is gathered from the vertices, not from the listed polygons, so it spans 100..200
  // by 50..150, plus one, although nothing was drawn.
  EXPECT_EQ(EraseBoxOld.top, 50);
  EXPECT_EQ(EraseBoxOld.bottom, 151);
  EXPECT_EQ(EraseBoxOld.left, 100);
  EXPECT_EQ(EraseBoxOld.right, 201);
}

TEST_F(Frame, EraseBoxExamples) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> vertices;
    std::array<int, 4> box;  // top bottom left right
  };
  // Each box runs from the smallest coordinate to the largest plus one, then is held to the page:
  // 319 + 1 stays 319. The far edges never go below 1, so points above the top give rows 0..1.
  // With no vertices the box comes out inverted, top 239 and bottom 1.
  const Case cases[] = {
      {"a span", {{100, 50, -5}, {200, 150, 9}, {150, 100, 0}}, {50, 151, 100, 201}},
      {"on the last column", {{319, 10, -5}, {200, 20, -5}}, {10, 21, 200, 319}},
      {"past the right edge", {{400, 10, -5}, {200, 20, -5}}, {10, 21, 200, 319}},
      {"all past the right edge", {{320, 10, -5}, {500, 20, -5}}, {10, 21, 319, 319}},
      {"all above the top", {{10, -2, -5}, {20, -900, -5}}, {0, 1, 10, 21}},
      {"behind the viewer counts too", {{5, 6, 40}}, {6, 7, 5, 6}},
      // The +1 is not a 16-bit wrap: the box still ends at the edge.
      {"at the 16-bit end", {{32767, 32767, -5}, {-32768, -32768, -5}}, {0, 239, 0, 319}},
      {"no vertices", {}, {239, 1, 319, 1}},
  };
  for (const Case& c : cases) {
    BuildScreenObject(c.vertices, {});
    GatherEraseBox();
    const std::array<int, 4> got = {EraseBoxNew.top, EraseBoxNew.bottom, EraseBoxNew.left,
                                    EraseBoxNew.right};
    EXPECT_EQ(got, c.box) << c.what;
  }
}

TEST_F(Frame, EraseBoxInvariants) {
  std::mt19937 random(5);
  // At least one vertex, because the inverted box of an empty object would fail the order checks
  // below.
  std::uniform_int_distribution<int> count(1, 12);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::uniform_int_distribution<int> near(-50, 400);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::array<int, 3>> vertices;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
      // Even rounds use the whole 16-bit range to strain the clamping; odd rounds stay near the
      // page, so that many points fall on it.
      const bool wide = round % 2 == 0;
      vertices.push_back(
          {wide ? any(random) : near(random), wide ? any(random) : near(random), -5});
    }
    BuildScreenObject(vertices, {});
    GatherEraseBox();
    const EraseBoxTYPE b = EraseBoxNew;
    ASSERT_TRUE(b.top >= 0 && b.top <= 239 && b.bottom >= 1 && b.bottom <= 239);
    ASSERT_TRUE(b.left >= 0 && b.left <= 319 && b.right >= 1 && b.right <= 319);
    ASSERT_GE(b.bottom, b.top);
    ASSERT_GE(b.right, b.left);
    for (const auto& v : vertices) {
      // Only vertices on the page have to be inside the box; the others merely push its edges to
      // the limits.
      if (v[0] >= 0 && v[0] <= 319 && v[1] >= 0 && v[1] <= 239) {
        ASSERT_TRUE(v[0] >= b.left && v[0] <= b.right && v[1] >= b.top && v[1] <= b.bottom);
      }
    }
  }
}

TEST_F(Frame, DebugOverlay) {
  LoadSquare();
  debug_mode = 1;
  // The overlay begins with a fill of its own before the normal frame. After the triangles come a
  // dot and an index label for each vertex, then the two counters.
  Lines expected = {"rect_fill 0 0 319 239 19200 0",
                    "rect_fill 0 0 320 240 19200 0",
                    "triangle 150 110 170 110 170 130 54 19200",
                    "triangle 150 110 170 130 150 130 54 19200",
                    "put_pix 150 110 19200 15",
                    "printf 150 110 19200 4 0",
                    "put_pix 170 110 19200 15",
                    "printf 170 110 19200 4 1",
                    "put_pix 170 130 19200 15",
                    "printf 170 130 19200 4 2",
                    "put_pix 150 130 19200 15",
                    "printf 150 130 19200 4 3",
                    "printf 0 0 19200 4 Number of frames = 0",
                    "printf 0 10 19200 4 Number of polygons = 1"};
  // A strip of 256 columns along the bottom shows each colour number at the column of the same
  // number.
  for (int x = 0; x < 256; ++x) {
    expected.push_back("line " + std::to_string(x) + " 229 " + std::to_string(x) + " 239 " +
                       std::to_string(x) + " 19200");
  }
  EXPECT_EQ(DrawFrame(), expected);
  const Lines second = DrawFrame();
  // The counter is shown before it is raised, so the first frame prints 0 and the second 1, now on
  // page 0.
  EXPECT_NE(std::find(second.begin(), second.end(), "printf 0 0 0 4 Number of frames = 1"),
            second.end());
  // The count wraps after 65535 instead of going on to 65536.
  NumOfFrames = 65535;
  DrawFrame();
  EXPECT_EQ(NumOfFrames, 0);
}

TEST_F(Frame, DebugMarksOffThePageAreSkipped) {
  BuildScreenObject({{316, 5, -5},      // dot fits, label "0" would run past column 319
                     {-1, 10, -5},      // left of the page
                     {10, 235, -5},     // dot fits, label would run past row 239
                     {319, 239, -5},    // last pixel: the dot only
                     {300, 100, -5},    // "4" fits exactly: columns 300..307
                     {10, -3000, -5}},  // far above
                    {});
  // Labels are vertex indices eight columns wide. One at column 316 would reach 323, so it is left
  // out while its dot stays; a dot and its label are judged separately.
  DrawDebugDots();
  EXPECT_EQ(RecordedLines(),
            (Lines{"put_pix 316 5 19200 15", "put_pix 10 235 19200 15", "put_pix 319 239 19200 15",
                   "put_pix 300 100 19200 15", "printf 300 100 19200 4 4"}));
}

}  // namespace
