// The real kal binary in a window on a virtual X server, ended from outside:
// by a signal, by another program destroying its window, by the X server
// going away; and a key script used up while the object spins, which in a
// window leaves the spin to the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/kal_process.h"
#include "support/x_client.h"
#include "support/xvfb.h"

using kaltest::KalOptions;
using kaltest::KalRun;
using kaltest::LinesOf;
using kaltest::RunKal;

namespace {

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
const std::string kTitle = "KAL - cube.K04";

// The window's keyboard (no script) or `keys`, on the server's display.
KalOptions InWindow(const kaltest::Xvfb& x, const char* keys) {
  KalOptions o = kaltest::InWindow(x, kCube, keys);
  o.timeout_s = 30;
  return o;
}

struct WindowWait {
  const char* where;
  const char* keys;  // nullptr: the window's own keyboard
  // From the window's showing up until it waits there: the start's two
  // fades of 64 retraces done (and the spin begun). Timed from the window,
  // not from the start, so that a slow start (a loaded machine) does not
  // bring the ending before the program waits there.
  int settled_ms;
  // Typed into the window once it has settled (xdotool's key names), and
  // how long the prompt they lead to takes to be there.
  std::vector<std::string> typed;
  int typed_ms;
};

const WindowWait kAtTheMenu = {"at the menu", nullptr, 2500, {}, 0};
const WindowWait kSpinning = {"spinning", "x{frames 100000000}q", 3500, {}, 0};
// The distance prompt with "12" typed and no Enter: a half typed line.
const WindowWait kInAPrompt = {"in a prompt", nullptr, 2500, {"d", "1", "2"}, 2000};

// Waits until the window shows up (false if it does not) and then until the
// program waits where `w` says.
bool Settled(const kaltest::Xvfb& x, const WindowWait& w) {
  kaltest::WindowPlace place;
  const bool shown = kaltest::FindWindowNamed(x.display(), kTitle, 20000, place);
  std::this_thread::sleep_for(std::chrono::milliseconds(w.settled_ms));
  return shown;
}

struct WindowSignal {
  int sig;
  WindowWait wait;
};

class WindowSignals : public testing::TestWithParam<WindowSignal> {};

TEST_P(WindowSignals, EndTheProgramAsClosingTheWindowDoes) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  const int sig = GetParam().sig;
  const WindowWait& w = GetParam().wait;
  std::atomic<bool> there{false};
  bool shown = false;
  bool typed = true;
  std::thread user([&] {
    shown = Settled(x, w);
    for (const std::string& key : w.typed) {
      typed = kaltest::TypeKeys(x.display(), kTitle, key) && typed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(w.typed_ms));
    there = true;
  });
  KalOptions o = InWindow(x, w.keys);
  o.signal = sig;
  o.signal_when = [&] { return there.load(); };
  const KalRun run = RunKal(o);
  user.join();
  ASSERT_TRUE(shown) << "the window did not show up";
  ASSERT_TRUE(typed) << "xdotool could not type into the window";
  EXPECT_TRUE(kaltest::EndedCleanly(run));
  if (w.keys != nullptr) {
    EXPECT_GT(LinesOf(run.trace, "page_flip").size(), 10u);
  }
  if (!w.typed.empty()) {
    // In the prompt, its line never ended.
    EXPECT_EQ(LinesOf(run.trace, "getche"), std::vector<std::string>{"getche 100"});
    EXPECT_TRUE(LinesOf(run.trace, "input").empty());
    EXPECT_NE(std::find(run.trace.begin(), run.trace.end(),
                        "out Please enter the distance away from the screen : "),
              run.trace.end());
  }
}

std::vector<WindowSignal> EachSignalEverywhere() {
  std::vector<WindowSignal> cases;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const WindowWait& w : {kAtTheMenu, kSpinning, kInAPrompt}) cases.push_back({sig, w});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EachWait, WindowSignals, testing::ValuesIn(EachSignalEverywhere()),
                         [](const testing::TestParamInfo<WindowSignal>& info) {
                           std::string name = std::string(sigabbrev_np(info.param.sig)) + "_" +
                                              info.param.wait.where;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

TEST(WindowEndings, AUsedUpScriptLeavesTheSpinGoingUntilTheUserEndsIt) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  std::atomic<bool> spun{false};
  bool shown = false;
  std::thread user([&] {
    shown = Settled(x, kSpinning);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    spun = true;
  });
  KalOptions o = InWindow(x, "x");
  o.signal = SIGTERM;  // the user, after a while of the looping demo
  o.signal_when = [&] { return spun.load(); };
  const KalRun run = RunKal(o);
  user.join();
  ASSERT_TRUE(shown) << "the window did not show up";
  EXPECT_EQ(run.status, 0);
  // About 60 frames a second once the window is up: far more than the one
  // frame that headless shows before it ends.
  EXPECT_GT(LinesOf(run.trace, "page_flip").size(), 30u);
  EXPECT_GT(LinesOf(run.trace, "key_waiting").size(), 30u);
  EXPECT_EQ(run.trace.back(), "exit 0");
}

TEST(WindowEndings, AWindowDestroyedByAnotherProgramIsAClosedWindow) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  for (const WindowWait& w : {kAtTheMenu, kSpinning}) {
    SCOPED_TRACE(w.where);
    bool destroyed = false;
    std::thread other([&] {
      destroyed = Settled(x, w) && kaltest::DestroyWindowNamed(x.display(), kTitle, 10000);
    });
    const KalRun run = RunKal(InWindow(x, w.keys));
    other.join();
    ASSERT_TRUE(destroyed);
    EXPECT_TRUE(kaltest::EndedCleanly(run));
  }
}

TEST(WindowEndings, ALostXServerIsOneLineAndStatusOne) {
  for (const WindowWait& w : {kAtTheMenu, kSpinning}) {
    SCOPED_TRACE(w.where);
    kaltest::Xvfb x;
    if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
    bool shown = false;
    std::thread server_ends([&] {
      shown = Settled(x, w);
      x.Stop();
    });
    const KalRun run = RunKal(InWindow(x, w.keys));
    server_ends.join();
    ASSERT_TRUE(shown) << "the window did not show up";
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("KAL_VIDEO=window: the display '" + x.display() + "' is gone", 0), 0u)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back(), "exit 1");
  }
}

}  // namespace
