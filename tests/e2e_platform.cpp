// The real kal binary and its platform settings: refusals before anything is
// drawn, no display without the headless setting, snapshots of a session,
// and standard input as the headless keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/kal_process.h"

using kaltest::KalOptions;
using kaltest::KalRun;
using kaltest::LinesOf;
using kaltest::RunKal;

namespace {

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";

struct Refusal {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  const char* variable;
};

TEST(PlatformSettings, ABadSettingEndsTheProgramBeforeAnythingIsDrawn) {
  const std::string dir = kaltest::MakeTempDir("e2e-refuse");
  const std::string file = dir + "/a-file";
  kaltest::WriteFile(file, "x");
  const Refusal refusals[] = {
      {"video", {{"KAL_VIDEO", "text"}}, "KAL_VIDEO"},
      {"keys", {{"KAL_KEYS", "x{frames}q"}}, "KAL_KEYS"},
      {"trace", {{"KAL_TRACE", dir + "/missing/trace.txt"}}, "KAL_TRACE"},
      {"snapshots", {{"KAL_SNAPSHOTS", file + "/below"}}, "KAL_SNAPSHOTS"},
      {"window snapshots", {{"KAL_WINDOW_SNAPSHOTS", file}}, "KAL_WINDOW_SNAPSHOTS"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    KalOptions o;
    o.args = {kCube};
    o.headless = std::string(r.variable) != "KAL_VIDEO";
    o.with_trace = false;
    o.env = r.env;
    const KalRun run = RunKal(o);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "") << "nothing drawn, nothing printed";
    EXPECT_EQ(run.err.rfind(std::string(r.variable) + ": ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
  std::filesystem::remove_all(dir);
}

TEST(PlatformWindow, WithoutADisplayTheWindowIsRefusedWithAHint) {
  KalOptions o;
  o.args = {kCube};
  o.headless = false;
  // An empty DISPLAY is no X server, and SDL_VIDEODRIVER is not passed on.
  o.env = {{"DISPLAY", ""}, {"KAL_KEYS", "q"}};
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("KAL_VIDEO=headless"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(run.trace, std::vector<std::string>{"exit 2"});
}

// SDL and the X library come into the process only with the window: a
// headless run, start-up included, never loads them. The dynamic loader
// lists every library it maps (LD_DEBUG=files); the window's failed start
// shows that the list would name them.
TEST(PlatformWindow, OnlyTheWindowLoadsSdlAndTheXLibrary) {
  struct Case {
    const char* what;
    bool headless;
    bool loads;
  };
  const Case cases[] = {{"headless", true, false}, {"window without a display", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KalOptions o;
    o.args = {kCube};
    o.headless = c.headless;
    o.env = {{"DISPLAY", ""}, {"KAL_KEYS", "x{frames 3} q"}, {"LD_DEBUG", "files"}};
    const KalRun run = RunKal(o);
    EXPECT_EQ(run.status, c.headless ? 0 : 2);
    EXPECT_EQ(run.err.find("libSDL2") != std::string::npos, c.loads);
    if (c.headless) {
      EXPECT_EQ(run.err.find("libX11"), std::string::npos);
    }
  }
}

TEST(PlatformSnapshots, ASessionLeavesOnePicturePerFlipAndKeyRead) {
  const std::string dir = kaltest::MakeTempDir("e2e-snaps");
  KalOptions o;
  o.args = {kCube};
  o.env = {{"KAL_KEYS", "x{frames 5} q"}};
  o.snapshots = dir + "/pictures";
  const KalRun run = RunKal(o);
  ASSERT_EQ(run.status, 0) << run.err;
  // getche x, 5 flips, getch space, getche q.
  const std::vector<std::string> snaps = LinesOf(run.trace, "snapshot");
  ASSERT_EQ(snaps.size(), 8u);
  EXPECT_EQ(snaps.front(), "snapshot 000001.png");
  EXPECT_EQ(snaps.back(), "snapshot 000008.png");
  EXPECT_EQ(LinesOf(run.trace, "page_flip").size(), 5u);
  for (int i = 1; i <= 8; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06d.png", i);
    EXPECT_TRUE(std::filesystem::exists(o.snapshots + name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(o.snapshots + "/000009.png"));
  std::filesystem::remove_all(dir);
}

TEST(PlatformKeyboard, HeadlessWithoutAScriptReadsStandardInputToItsEnd) {
  KalOptions o;
  o.args = {kCube};  // standard input is empty
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(LinesOf(run.trace, "getche").empty());
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back(), "exit 0");
  EXPECT_NE(run.out.find("Make your selection : "), std::string::npos);
}

}  // namespace
