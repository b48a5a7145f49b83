// The same session in a real window on a virtual X server and headless: the
// window's renderer, read back, must show the title screen and the spinning
// object, and its graphics frames, with the window's whole-number scale
// undone, must be the headless snapshots pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/kal_process.h"
#include "support/png_read.h"
#include "support/xvfb.h"

namespace {

using kaltest::Picture;

Picture Load(const std::string& path) {
  Picture p;
  EXPECT_TRUE(kaltest::ReadPng(path, p)) << path;
  return p;
}

// Share of the picture in each colour.
std::map<std::uint32_t, double> Colours(const Picture& p) {
  std::map<std::uint32_t, double> share;
  for (auto c : p.rgb) share[c] += 1.0 / static_cast<double>(p.rgb.size());
  return share;
}

TEST(WindowSession, ShowsWhatTheHeadlessRunShowsAtTheWindowsScale) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();

  const std::string keys = "a{frames 24} q";
  const std::string object = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
  const std::string headless_dir = kaltest::MakeTempDir("headless-shots");
  const std::string window_dir = kaltest::MakeTempDir("window-shots");

  kaltest::KalOptions h;
  h.args = {object};
  h.env = {{"KAL_KEYS", keys}};
  h.snapshots = headless_dir;
  ASSERT_EQ(kaltest::RunKal(h).status, 0);

  kaltest::KalOptions w = kaltest::InWindow(x, object, keys.c_str());
  w.with_trace = false;
  w.env.push_back({"KAL_WINDOW_SNAPSHOTS", window_dir});
  const kaltest::KalRun run = kaltest::RunKal(w);
  ASSERT_EQ(run.status, 0) << run.err;

  const auto names = kaltest::FileNames(headless_dir);
  ASSERT_EQ(kaltest::FileNames(window_dir), names);
  int graphics = 0, text = 0, with_object = 0;
  for (const auto& name : names) {
    const Picture hp = Load(headless_dir + "/" + name);
    const Picture wp = Load(window_dir + "/" + name);
    ASSERT_GT(wp.width, 0);
    if (hp.width == 320) {
      ++graphics;
      // The picture fills the window at a whole-number scale (the window
      // opens at 960 x 720), so every screen pixel is an s x s block.
      ASSERT_EQ(wp.width % 320, 0) << name;
      const int s = wp.width / 320;
      ASSERT_EQ(wp.height, 240 * s) << name;
      int mismatches = 0;
      for (int y = 0; y < wp.height; ++y)
        for (int xx = 0; xx < wp.width; ++xx) mismatches += wp.at(xx, y) != hp.at(xx / s, y / s);
      EXPECT_EQ(mismatches, 0) << name;
      bool coloured = false;
      for (auto c : hp.rgb) coloured = coloured || c != 0;
      with_object += coloured;
    } else {
      ++text;
      ASSERT_EQ(hp.width, 720) << name;
      // The text screen is stretched to the window's 4:3: the same colours
      // cover the same shares of the picture.
      const auto want = Colours(hp);
      const auto got = Colours(wp);
      ASSERT_EQ(got.size(), want.size()) << name;
      for (const auto& [colour, share] : want) {
        ASSERT_TRUE(got.count(colour)) << name << " lacks colour " << colour;
        EXPECT_NEAR(got.at(colour), share, 0.01 + share * 0.05) << name;
      }
    }
  }
  EXPECT_EQ(graphics, 24 + 1);  // each flip, and the key read that ends the mode
  EXPECT_GE(text, 2);           // the title screen at each menu key read
  EXPECT_EQ(with_object, graphics);
  std::filesystem::remove_all(headless_dir);
  std::filesystem::remove_all(window_dir);
}

}  // namespace
