// The real kal binary in a window on a virtual X server, ended from outside:
// by a signal, by another program destroying its window, by the X server
// going away; and a key script used up while the object spins, which in a
// window leaves the spin to the user.
#include <gtest/gtest.h>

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

// The window's keyboard (no script) or `keys`, on the server's display.
KalOptions InWindow(const kaltest::Xvfb& x, const char* keys) {
  KalOptions o;
  o.args = {kCube};
  o.headless = false;
  o.timeout_s = 30;
  // The X and GL libraries that SDL unloads keep blocks the leak checker can
  // no longer name; the headless runs check the viewer's own storage.
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env = {{"KAL_VIDEO", "window"},
           {"DISPLAY", x.display()},
           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
  if (keys != nullptr) o.env.push_back({"KAL_KEYS", keys});
  return o;
}

struct WindowWait {
  const char* where;
  const char* keys;  // nullptr: the window's own keyboard, never typed on
  // From the start until it waits there: the window open, the start's two
  // fades of 64 retraces done (and the spin begun).
  int settled_ms;
};

const WindowWait kAtTheMenu = {"at the menu", nullptr, 2500};
const WindowWait kSpinning = {"spinning", "x{frames 100000000}q", 3500};

TEST(WindowEndings, EachSignalEndsTheProgramAsClosingTheWindowDoes) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  struct Case {
    int sig;
    WindowWait wait;
  };
  const Case cases[] = {
      {SIGINT, kAtTheMenu},
      {SIGTERM, kAtTheMenu},
      {SIGHUP, kAtTheMenu},
      {SIGTERM, kSpinning},
  };
  for (const Case& c : cases) {
    {
      const int sig = c.sig;
      const WindowWait& w = c.wait;
      SCOPED_TRACE(std::string(strsignal(sig)) + " " + w.where);
      KalOptions o = InWindow(x, w.keys);
      o.signal = sig;
      o.signal_delay_ms = w.settled_ms;
      const KalRun run = RunKal(o);
      EXPECT_FALSE(run.timed_out);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      ASSERT_FALSE(run.trace.empty());
      EXPECT_EQ(run.trace.back(), "exit 0");
      if (w.keys != nullptr) {
        EXPECT_GT(LinesOf(run.trace, "page_flip").size(), 10u);
      }
    }
  }
}

TEST(WindowEndings, AUsedUpScriptLeavesTheSpinGoingUntilTheUserEndsIt) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  KalOptions o = InWindow(x, "x");
  o.signal = SIGTERM;  // the user, after a while of the looping demo
  o.signal_delay_ms = 4000;
  const KalRun run = RunKal(o);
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
      std::this_thread::sleep_for(std::chrono::milliseconds(w.settled_ms));
      destroyed = kaltest::DestroyWindowNamed(x.display(), "KAL - cube.K04", 10000);
    });
    const KalRun run = RunKal(InWindow(x, w.keys));
    other.join();
    ASSERT_TRUE(destroyed);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back(), "exit 0");
  }
}

TEST(WindowEndings, ALostXServerIsOneLineAndStatusOne) {
  for (const WindowWait& w : {kAtTheMenu, kSpinning}) {
    SCOPED_TRACE(w.where);
    kaltest::Xvfb x;
    if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
    std::thread server_ends([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(w.settled_ms));
      x.Stop();
    });
    const KalRun run = RunKal(InWindow(x, w.keys));
    server_ends.join();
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
