// The frames the real binary draws, checked call for call against the core
// itself drawing into the recording kit. With the core as its own oracle this
// checks the wiring (the viewer and the platform pass every call of a frame
// through unchanged, one frame per page flip) and the angle sequence of each
// viewing mode (start values, steps and the wrap at 360, worked out here
// apart from the viewer's table); whether the frames themselves are right is
// for the core's own tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/light.h"
#include "geometry/view.h"
#include "model/loader.h"
#include "model/object.h"
#include "platform/pc/modex.h"
#include "recording_kit/recording_kit.h"
#include "recording_kit/test_object.h"
#include "render/frame.h"
#include "render/list_and_clip.h"
#include "support/kal_process.h"

namespace {

using Frames = std::vector<std::vector<std::string>>;

struct ModeCase {
  char key;
  int start[3];
  int step[3];
};

// The four viewing modes: start angles (x, y, z) and steps per frame.
constexpr ModeCase kModes[] = {
    {'x', {270, 180, 180}, {1, 0, 0}},
    {'y', {90, 0, 0}, {0, 1, 0}},
    {'z', {270, 180, 180}, {0, 0, 1}},
    {'a', {0, 0, 0}, {3, 2, 3}},
};

const ModeCase& Mode(char key) {
  for (const auto& m : kModes)
    if (m.key == key) return m;
  throw std::logic_error("no such mode");
}

bool IsDrawing(const std::string& line) {
  for (const char* word : {"rect_fill ", "triangle ", "line ", "put_pix ", "printf "})
    if (line.rfind(word, 0) == 0) return true;
  return false;
}

// The drawing calls of each frame, a frame ending at its page flip.
Frames FramesOf(const std::vector<std::string>& lines) {
  Frames frames(1);
  for (const auto& line : lines) {
    if (line.rfind("page_flip", 0) == 0) {
      frames.emplace_back();
    } else if (IsDrawing(line)) {
      frames.back().push_back(line);
    }
  }
  frames.pop_back();
  return frames;
}

// What the viewer must draw: the object loaded and prepared as at start-up,
// then for each mode entered, `count` frames at the angles of frame 1, 2, ...
class Oracle {
 public:
  explicit Oracle(const std::string& path) {
    if (LoadObject(path.c_str()) != 0) throw std::runtime_error("cannot load " + path);
    StartViewing();
  }
  ~Oracle() {
    ReleaseListAndClip();
    FreeObject();
  }

  void Spin(const ModeCase& mode, int count) {
    x_set_mode(1, 320);
    x_set_doublebuffer(240);
    for (int k = 1; k <= count; ++k) {
      xangle = static_cast<std::int16_t>((mode.start[0] + k * mode.step[0]) % 360);
      yangle = static_cast<std::int16_t>((mode.start[1] + k * mode.step[1]) % 360);
      zangle = static_cast<std::int16_t>((mode.start[2] + k * mode.step[2]) % 360);
      ShowObject();
      x_page_flip(0, 0);
    }
  }

  Frames Drawn() const { return FramesOf(RecordedLines()); }
};

std::string Object(const char* name) { return std::string(KAL_SOURCE_DIR) + "/objects/" + name; }

kaltest::KalRun Session(const std::string& object, const std::string& keys) {
  kaltest::KalOptions o;
  o.args = {object};
  o.env = {{"KAL_KEYS", keys}};
  return kaltest::RunKal(o);
}

struct SpinCase {
  const char* object;
  char mode;
  int frames;  // crosses each stepped angle's wrap at least once
};

TEST(Frames, EachModeDrawsItsAnglesFromTheStartValues) {
  const SpinCase cases[] = {
      {"cube.K04", 'x', 100}, {"cube.K04", 'y', 280},  {"cube.K04", 'z', 100},
      {"cube.K04", 'a', 370}, {"torus.K04", 'a', 130}, {"sphere.K04", 'x', 95},
  };
  for (const auto& c : cases) {
    ClearRecording();
    const auto run = Session(
        Object(c.object), std::string(1, c.mode) + "{frames " + std::to_string(c.frames) + "} q");
    ASSERT_EQ(run.status, 0);
    Oracle oracle(Object(c.object));
    oracle.Spin(Mode(c.mode), c.frames);
    const Frames drawn = FramesOf(run.trace);
    const Frames expected = oracle.Drawn();
    ASSERT_EQ(drawn.size(), static_cast<size_t>(c.frames)) << c.object << " " << c.mode;
    for (size_t k = 0; k < drawn.size(); ++k) {
      ASSERT_EQ(drawn[k], expected[k]) << c.object << " mode " << c.mode << " frame " << k + 1;
    }
  }
}

TEST(Frames, AllAxesComeBackEvery360Frames) {
  const auto run = Session(Object("cube.K04"), "a{frames 722} q");
  const Frames drawn = FramesOf(run.trace);
  ASSERT_EQ(drawn.size(), 722u);
  // The erase box differs in the first two frames only.
  for (size_t k = 2; k < 362; ++k) EXPECT_EQ(drawn[k], drawn[k + 360]) << k;
}

TEST(Frames, EnteringAModeAgainStartsFromItsStartValues) {
  ClearRecording();
  const auto run = Session(Object("cube.K04"), "x{frames 7} z{frames 4} x{frames 5} q");
  Oracle oracle(Object("cube.K04"));
  oracle.Spin(Mode('x'), 7);
  oracle.Spin(Mode('z'), 4);
  oracle.Spin(Mode('x'), 5);
  EXPECT_EQ(FramesOf(run.trace), oracle.Drawn());
}

TEST(Frames, NewDistanceAndLightAreUsedByTheNextFrames) {
  struct Case {
    const char* keys;
    char mode;
    int distance;
    LightSourceTYPE light;
  };
  const Case cases[] = {
      {"d300\\nx{frames 3} q", 'x', 300, {-37837, 37837, 37837}},
      {"d0x60\\na{frames 3} q", 'a', 96, {-37837, 37837, 37837}},
      {"l3 0 4\\nx{frames 3} q", 'x', 256, {-39321, 0, 52428}},
      {"l-10\\n-10\\n-10\\ny{frames 3} q", 'y', 256, {37837, -37837, -37837}},
  };
  for (const auto& c : cases) {
    ClearRecording();
    const auto run = Session(Object("cube.K04"), c.keys);
    Oracle oracle(Object("cube.K04"));
    distance = static_cast<std::int16_t>(c.distance);
    LightSource = c.light;
    oracle.Spin(Mode(c.mode), 3);
    EXPECT_EQ(FramesOf(run.trace), oracle.Drawn()) << c.keys;
  }
}

}  // namespace
