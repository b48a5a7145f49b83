// The real kal-export against the real viewer: every frame it writes, decoded,
// is the viewer's own headless snapshot of that frame, byte for byte, in each
// viewing mode and with the settings the prompts take; a whole turn loops;
// and what it refuses it refuses in one line, leaving nothing behind.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/gif_read.h"
#include "support/kal_process.h"
#include "support/png_read.h"
#include "support/text.h"

namespace {

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
// A real model of a few thousand polygons, opened through the importer.
const std::string kModel = "/usr/share/assimp/models/OFF/Wuson.off";

kaltest::KalRun Export(const std::vector<std::string>& args) {
  kaltest::KalOptions o;
  o.binary = KAL_EXPORT_BINARY;
  o.args = args;
  o.headless = false;
  o.with_trace = false;
  return RunKal(o);
}

// The viewer's snapshots of flips start + 1 .. start + frames, after `before`
// (keys typed at the menu first, the prompts' answers) and the mode's key.
std::vector<kaltest::Picture> ViewerFrames(const std::string& object, const std::string& before,
                                           char mode, long start, long frames) {
  const std::string dir = kaltest::MakeTempDir("viewer");
  kaltest::KalOptions o;
  o.args = {object};
  o.snapshots = dir;
  o.env = {{"KAL_KEYS", before + mode + "{frames " + std::to_string(start + frames) + "} q"}};
  const kaltest::KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 0) << run.err;
  // The snapshot written right after each page flip is that flip's.
  std::vector<kaltest::Picture> pictures;
  long flips = 0;
  bool after_flip = false;
  for (const std::string& line : run.trace) {
    if (line.rfind("page_flip ", 0) == 0) {
      ++flips;
      after_flip = true;
    } else if (after_flip && line.rfind("snapshot ", 0) == 0) {
      after_flip = false;
      if (flips <= start) continue;
      kaltest::Picture p;
      EXPECT_TRUE(kaltest::ReadPng(dir + "/" + line.substr(9), p)) << line;
      pictures.push_back(p);
    }
  }
  EXPECT_EQ(static_cast<long>(pictures.size()), frames);
  std::filesystem::remove_all(dir);
  return pictures;
}

int DifferentPixels(const kaltest::Picture& a, const kaltest::Picture& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
  return n;
}

struct SpinCase {
  const char* name;
  const std::string* object;
  char mode;
  long start;
  long frames;
  std::vector<std::string> options;  // given to kal-export
  std::string keys;                  // typed at the viewer's menu first, to the same effect
};

class ExportedSpin : public ::testing::TestWithParam<SpinCase> {};

// The GIF decoded and composited, and the palette PNG sequence, frame by
// frame against the viewer's snapshots.
TEST_P(ExportedSpin, GifAndPngFramesAreTheViewersSnapshots) {
  const SpinCase& c = GetParam();
  if (!std::filesystem::exists(*c.object)) GTEST_SKIP() << "no " << *c.object;
  const std::string dir = kaltest::MakeTempDir("export");
  const auto export_to = [&](const std::string& out) {
    std::vector<std::string> args = {*c.object,
                                     "-o",
                                     out,
                                     "--mode",
                                     std::string(1, c.mode),
                                     "--start",
                                     std::to_string(c.start),
                                     "--frames",
                                     std::to_string(c.frames),
                                     "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    return Export(args);
  };
  const kaltest::KalRun run = export_to(dir + "/spin.gif");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(kaltest::FileNames(dir), std::vector<std::string>{"spin.gif"});
  const kaltest::KalRun pngs = export_to(dir + "/f-%04d.png");
  ASSERT_EQ(pngs.status, 0) << pngs.err;

  kaltest::DecodedGif gif;
  std::string err;
  ASSERT_TRUE(kaltest::ReadGif(dir + "/spin.gif", gif, err)) << err;
  const std::vector<kaltest::Picture> want =
      ViewerFrames(*c.object, c.keys, c.mode, c.start, c.frames);
  ASSERT_EQ(gif.frames.size(), want.size());
  EXPECT_EQ(kaltest::FileNames(dir).size(), want.size() + 1);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const long number = c.start + 1 + static_cast<long>(i);
    EXPECT_EQ(DifferentPixels(gif.frames[i], want[i]), 0) << "GIF frame " << number;
    char name[32];
    std::snprintf(name, sizeof name, "/f-%04ld.png", number);
    kaltest::Picture png;
    ASSERT_TRUE(kaltest::ReadPng(dir + name, png)) << name;
    EXPECT_EQ(DifferentPixels(png, want[i]), 0) << name;
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExportedSpin,
                         ::testing::Values(
                             // From the first frame: the first two clear their whole pages.
                             SpinCase{"CubeX", &kCube, 'x', 0, 16, {}, ""},
                             SpinCase{"CubeY", &kCube, 'y', 0, 16, {}, ""},
                             SpinCase{"CubeZ", &kCube, 'z', 0, 16, {}, ""},
                             SpinCase{"CubeAll", &kCube, 'a', 100, 16, {}, ""},
                             // The prompts' settings: distance 300, the light from 1, 2, 3.
                             SpinCase{"CubeSettings",
                                      &kCube,
                                      'a',
                                      20,
                                      12,
                                      {"--distance", "0x12c", "--light", "1,2,3"},
                                      "d300\\nl1\\n2\\n3\\n"},
                             SpinCase{"ModelX", &kModel, 'x', 40, 8, {}, ""},
                             SpinCase{"ModelY", &kModel, 'y', 200, 8, {}, ""},
                             SpinCase{"ModelZ", &kModel, 'z', 90, 8, {}, ""},
                             SpinCase{"ModelAll", &kModel, 'a', 0, 8, {}, ""}),
                         [](const ::testing::TestParamInfo<SpinCase>& info) {
                           return std::string(info.param.name);
                         });

// A whole turn in every mode: the frame after the last is the first again.
TEST(ExportedSpinLoop, WholeTurnEndsWhereItBegan) {
  const std::string dir = kaltest::MakeTempDir("loop");
  for (const char* mode : {"x", "y", "z", "a"}) {
    SCOPED_TRACE(mode);
    const std::string path = dir + "/" + mode + ".gif";
    const kaltest::KalRun run = Export({kCube, "-o", path, "--mode", mode, "--frames", "361"});
    ASSERT_EQ(run.status, 0) << run.err;
    kaltest::DecodedGif gif;
    std::string err;
    ASSERT_TRUE(kaltest::ReadGif(path, gif, err)) << err;
    ASSERT_EQ(gif.frames.size(), 361u);
    EXPECT_EQ(DifferentPixels(gif.frames[360], gif.frames[0]), 0);
    // And an eighth of a turn on it is not the first: it is a turn, not a
    // still (half a turn of the cube on z shows the same square).
    EXPECT_GT(DifferentPixels(gif.frames[45], gif.frames[0]), 0);
    EXPECT_TRUE(gif.loops_forever);
  }
  std::filesystem::remove_all(dir);
}

TEST(ExportedPng, SequenceAndSingleFrameAreTheViewersSnapshots) {
  const std::string dir = kaltest::MakeTempDir("pngs");
  const std::vector<kaltest::Picture> want = ViewerFrames(kCube, "", 'z', 30, 5);
  ASSERT_EQ(want.size(), 5u);

  kaltest::KalRun run = Export(
      {kCube, "-o", dir + "/z-{frame}.png", "--mode", "z", "--start", "30", "--frames", "5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(kaltest::FileNames(dir),
            (std::vector<std::string>{"z-31.png", "z-32.png", "z-33.png", "z-34.png", "z-35.png"}));
  for (int i = 0; i < 5; ++i) {
    kaltest::Picture got;
    ASSERT_TRUE(kaltest::ReadPng(dir + "/z-" + std::to_string(31 + i) + ".png", got));
    EXPECT_EQ(DifferentPixels(got, want[static_cast<std::size_t>(i)]), 0) << "frame " << 31 + i;
  }

  // Without a number place: the one frame after those skipped.
  run = Export({kCube, "-o", dir + "/one.png", "--mode", "z", "--start", "32"});
  ASSERT_EQ(run.status, 0) << run.err;
  kaltest::Picture one;
  ASSERT_TRUE(kaltest::ReadPng(dir + "/one.png", one));
  EXPECT_EQ(DifferentPixels(one, want[2]), 0);

  // Enlarged: each pixel a 3 x 3 square.
  run = Export({kCube, "-o", dir + "/big.png", "--mode", "z", "--start", "30", "--scale", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  kaltest::Picture big;
  ASSERT_TRUE(kaltest::ReadPng(dir + "/big.png", big));
  ASSERT_EQ(big.width, 960);
  ASSERT_EQ(big.height, 720);
  int wrong = 0;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) wrong += big.at(x, y) != want[0].at(x / 3, y / 3);
  }
  EXPECT_EQ(wrong, 0);
  std::filesystem::remove_all(dir);
}

TEST(ExportedPpm, StreamHoldsEveryFrameWhole) {
  const kaltest::KalRun run = Export({kCube, "-o", "-", "--frames", "7", "--scale", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string header = "P6\n640 480\n255\n";
  const std::size_t picture = header.size() + 640 * 480 * 3;
  ASSERT_EQ(run.out.size(), 7 * picture);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(run.out.substr(i * picture, header.size()), header);
  // The first frame, against the viewer's.
  const std::vector<kaltest::Picture> want = ViewerFrames(kCube, "", 'y', 0, 1);
  ASSERT_EQ(want.size(), 1u);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::size_t at = header.size() + (static_cast<std::size_t>(y) * 640 + x) * 3;
      const auto byte = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(run.out[at + k]));
      };
      wrong += (byte(0) << 16 | byte(1) << 8 | byte(2)) != want[0].at(x / 2, y / 2);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ExportRefusals, OneLineAStatusAndNothingLeftBehind) {
  const std::string dir = kaltest::MakeTempDir("refused");
  kaltest::WriteFile(dir + "/plain", "not a directory");
  kaltest::WriteFile(dir + "/bad.K04", "8,\n1,2,3,\n70000,\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // the start of the line after "kal-export: "
  };
  const std::string gif = dir + "/out.gif";
  const Case cases[] = {
      {{kCube, "-o", gif, "--mode", "w"}, 2, "--mode: unknown mode 'w'"},
      {{kCube, "-o", gif, "--frames", "0"}, 2, "--frames: 0 is not 1..1000000"},
      {{kCube, "-o", gif, "--frames", "-3"}, 2, "--frames: -3 is not 1..1000000"},
      {{kCube, "-o", gif, "--frames", "many"}, 2, "Could not convert"},
      {{kCube, "-o", gif, "--start", "-1"}, 2, "--start: -1 is not 0..1000000"},
      {{kCube, "-o", gif, "--scale", "0"}, 2, "--scale: 0 is not 1..16"},
      {{kCube, "-o", gif, "--scale", "17"}, 2, "--scale: 17 is not 1..16"},
      {{kCube, "-o", gif, "--light", "0,0,0"}, 2, "--light: '0,0,0' has no direction"},
      {{kCube, "-o", gif, "--light", "1,2"}, 2, "--light: '1,2' is not three numbers"},
      {{kCube, "-o", gif, "--distance", "32768"}, 2, "--distance: '32768' is outside"},
      {{kCube, "-o", gif, "--distance", "-40000"}, 2, "--distance: '-40000' is outside"},
      {{kCube, "-o", gif, "--distance", "far"}, 2, "--distance: 'far' is not a whole number"},
      {{kCube, "-o", gif, "--fps", "0"}, 2, "--fps: frames per second must be"},
      {{kCube, "-o", dir + "/out.jpg"}, 2, "-o: '" + dir + "/out.jpg' is neither"},
      {{kCube, "-o", dir + "/f%s.png"}, 2, "-o: '" + dir + "/f%s.png' has a %"},
      {{kCube, "-o", dir + "/one.png", "--frames", "4"},
       2,
       "--frames: '" + dir + "/one.png' holds"},
      {{kCube, "-o", gif, "--jobs", "0"}, 2, "--jobs: 0 is not 1..64"},
      {{kCube, "-o", gif, "--jobs", "65"}, 2, "--jobs: 65 is not 1..64"},
      {{kCube, "-o", gif, "--bogus"}, 2, "The following argument was not expected"},
      {{kCube}, 2, "--output is required"},
      // The loader's own words.
      {{dir + "/missing.K04", "-o", gif}, 1, dir + "/missing.K04: Could not find that file."},
      {{dir + "/bad.K04", "-o", gif}, 1, dir + "/bad.K04:3: a number outside"},
      // Refused where the frames are drawn: by each drawing process.
      {{dir + "/bad.K04", "-o", dir + "/f{frame}.png", "--jobs", "4"},
       1,
       dir + "/bad.K04:3: a number outside"},
      {{dir + "/bad.K04", "-o", gif, "--jobs", "1"}, 1, dir + "/bad.K04:3: a number outside"},
      {{kCube, "-o", dir + "/plain/out.gif"},
       1,
       "cannot write '" + dir + "/plain/out.gif': Not a directory"},
      {{kCube, "-o", dir + "/no/such/f{frame}.png"},
       1,
       "cannot write '" + dir + "/no/such/f1.png'"},
      // Outside text with an escape sequence, a bell and a C1 control: shown, not sent.
      {{kCube, "-o", dir + "/no\x1b]0;t\x07\xc2\x9b/out.gif"},
       1,
       "cannot write '" + dir + "/no\\x1b]0;t\\x07\\xc2\\x9b/out.gif': No such file"},
      {{kCube, "-o", gif, "--mode", "\x1b[2J"}, 2, "--mode: unknown mode '\\x1b[2J'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const kaltest::KalRun run = Export(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("kal-export: " + c.message, 0), 0u) << run.err;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.find_first_of("\x1b\x07"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos) << run.err;
    EXPECT_EQ(kaltest::FileNames(dir), (std::vector<std::string>{"bad.K04", "plain"}));
  }
  std::filesystem::remove_all(dir);
}

// As in the viewer, the importer comes in only with a mesh file: exporting
// an object file maps none of the asset library (LD_DEBUG=files lists what
// the dynamic loader maps). Without its module beside it, kal-export
// refuses a mesh file in one line and still exports object files.
TEST(ExportedMeshFile, TheImporterIsLoadedOnlyForAMeshFile) {
  if (!KAL_IMPORTER_ON_DEMAND)
    GTEST_SKIP() << "the importer is linked into this build's kal-export";
  const std::string mesh = std::string(KAL_SOURCE_DIR) + "/tests/data/import/cube.obj";
  const std::string dir = kaltest::MakeTempDir("export-module");
  for (const std::string& file : {kCube, mesh}) {
    SCOPED_TRACE(file);
    kaltest::KalOptions o;
    o.binary = KAL_EXPORT_BINARY;
    o.args = {file, "-o", dir + "/spin.gif", "--frames", "3", "--quiet"};
    o.headless = false;
    o.with_trace = false;
    o.env = {{"LD_DEBUG", "files"}};
    const kaltest::KalRun run = RunKal(o);
    EXPECT_EQ(run.status, 0);
    const bool loads = file == mesh;
    EXPECT_EQ(run.err.find("libassimp") != std::string::npos, loads);
    EXPECT_EQ(run.err.find("kal-meshes.so") != std::string::npos, loads);
  }

  const std::string alone = dir + "/kal-export";
  std::filesystem::copy_file(KAL_EXPORT_BINARY, alone);
  kaltest::KalOptions o;
  o.binary = alone;
  o.headless = false;
  o.with_trace = false;
  o.args = {kCube, "-o", dir + "/cube.gif", "--frames", "3"};
  EXPECT_EQ(RunKal(o).status, 0);
  o.args = {mesh, "-o", dir + "/mesh.gif", "--frames", "3"};
  const kaltest::KalRun refused = RunKal(o);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("kal-export: " + mesh + ": mesh files cannot be read: ", 0), 0u)
      << refused.err;
  EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/mesh.gif"));
  std::filesystem::remove_all(dir);
}

// A sequence one of whose names is a folder's is refused before any frame
// is put in place: none of its files, and an earlier file of one of its
// names as it was.
TEST(ExportRefusals, ASequenceThatCannotBeWrittenWholeLeavesNoFrame) {
  const std::string dir = kaltest::MakeTempDir("half");
  std::filesystem::create_directory(dir + "/f3.png");
  kaltest::WriteFile(dir + "/f1.png", "earlier");
  const kaltest::KalRun run = Export({kCube, "-o", dir + "/f{frame}.png", "--frames", "5"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kal-export: cannot write '" + dir + "/f3.png': Is a directory\n");
  EXPECT_EQ(kaltest::FileNames(dir), (std::vector<std::string>{"f1.png", "f3.png"}));
  EXPECT_EQ(kaltest::ReadFile(dir + "/f1.png"), "earlier");
  std::filesystem::remove_all(dir);
}

// Ctrl+C, SIGTERM or SIGHUP half way through a long export: the files begun
// are removed, and the program ends by the signal, as a shell expects.
TEST(ExportInterrupted, ASignalLeavesNothingAndEndsTheProgramByIt) {
  const std::string dir = kaltest::MakeTempDir("interrupted");
  // The exporter's orphans would be given to this process.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const std::string& out : {dir + "/spin.gif", dir + "/f-{frame}.png"}) {
      SCOPED_TRACE(std::to_string(sig) + " " + out);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // A group of its own, which Ctrl+C at a terminal signals whole.
        setpgid(0, 0);
        execl(KAL_EXPORT_BINARY, KAL_EXPORT_BINARY, kCube.c_str(), "-o", out.c_str(), "--frames",
              "1000000", "--quiet", static_cast<char*>(nullptr));
        _exit(127);
      }
      usleep(static_cast<useconds_t>(sig == SIGHUP ? 30 : 300) * 1000);
      kill(sig == SIGINT ? -pid : pid, sig);
      int status = 0;
      pid_t ended = 0;
      for (int waited = 0; waited < 1000 && ended == 0; ++waited) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0) usleep(10 * 1000);
      }
      if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "still running 10 s after the signal";
      }
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      EXPECT_EQ(kaltest::FileNames(dir), std::vector<std::string>{});
      // No drawing process outlives it: any left would now be this
      // process's children (or zombies to reap).
      EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    }
  }
  std::filesystem::remove_all(dir);
}

// Drawn and coded by several processes, the output is byte for byte that of
// one drawing after the other: every mode, both objects (one through the
// importer), enlarged, skipping frames, more frames than one batch (360)
// and fewer than the processes, every kind of output.
TEST(ExportJobs, AnyNumberOfJobsWritesTheSameBytes) {
  const std::string dir = kaltest::MakeTempDir("jobs");
  struct Case {
    std::string object;
    std::string out;  // under dir; "-" for the PPM stream
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {kCube, "spin.gif", {"--mode", "x"}},
      {kCube, "spin.gif", {"--mode", "y", "--scale", "3", "--frames", "40"}},
      {kCube, "spin.gif", {"--mode", "z", "--start", "350", "--frames", "400"}},
      {kCube, "spin.gif", {"--mode", "a", "--frames", "2", "--fps", "7"}},
      {kCube, "spin.gif", {"--mode", "a", "--distance", "600", "--light", "-3,1,2"}},
      {kModel, "spin.gif", {"--mode", "a", "--start", "123", "--frames", "90"}},
      {kModel, "spin.gif", {"--mode", "x", "--frames", "1"}},
      {kCube, "f-{frame}.png", {"--mode", "x", "--start", "10", "--frames", "30"}},
      {kModel, "one.png", {"--mode", "z", "--start", "77"}},
      {kModel, "-", {"--mode", "y", "--start", "5", "--frames", "25", "--scale", "2"}},
  };
  for (const Case& c : cases) {
    std::string reference;
    for (const std::string jobs : {"1", "2", "3", "8"}) {
      SCOPED_TRACE(c.out + " " + c.options[1] + " --jobs " + jobs);
      std::filesystem::remove_all(dir + "/out");
      std::filesystem::create_directory(dir + "/out");
      const bool stream = c.out == "-";
      std::vector<std::string> args = {c.object,  "-o",     stream ? "-" : dir + "/out/" + c.out,
                                       "--quiet", "--jobs", jobs};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const kaltest::KalRun run = Export(args);
      ASSERT_EQ(run.status, 0) << run.err;
      // Every file, named, then its bytes.
      std::string all = stream ? run.out : "";
      for (const std::string& name : kaltest::FileNames(dir + "/out")) {
        all += name + "\n" + kaltest::ReadFile(dir + "/out/" + name);
      }
      ASSERT_FALSE(all.empty());
      if (jobs == std::string("1")) {
        reference = all;
      } else {
        EXPECT_TRUE(all == reference) << all.size() << " bytes against " << reference.size();
      }
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ExportRefusals, TheImportReportOfAMeshFileQuotesItsNameTamely) {
  const std::string dir = kaltest::MakeTempDir("report");
  const std::string name = "c\xc2\x9b\x1b.obj";  // a C1 control and an escape
  std::filesystem::copy_file(std::string(KAL_SOURCE_DIR) + "/tests/data/import/cube.obj",
                             dir + "/" + name);
  const kaltest::KalRun run = Export({dir + "/" + name, "-o", dir + "/out.gif", "--frames", "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.err.empty()) << "the report";
  for (const std::string& line : kaltest::SplitLines(run.err)) {
    EXPECT_EQ(line.rfind("kal-export: " + dir + "/c\\xc2\\x9b\\x1b.obj: ", 0), 0u) << line;
    EXPECT_EQ(line.find_first_of("\x1b\x07"), std::string::npos) << line;
    EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
  }
  std::filesystem::remove_all(dir);
}

TEST(ExportHelp, HelpAndVersionOnStandardOutput) {
  kaltest::KalRun run = Export({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // What the help must tell: the GIF's default rate and why, and the way to
  // a video.
  EXPECT_NE(run.out.find("default 50"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ffmpeg"), std::string::npos);
  run = Export({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("kal-export ", 0), 0u);
}

// What kal-export writes to a terminal that is its standard error (and
// output), until it ends; its exit status in `status`.
std::string OnATerminal(const std::vector<std::string>& args, int& status) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>(KAL_EXPORT_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KAL_EXPORT_BINARY, argv.data());
    _exit(127);
  }
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, n);
  close(master);
  status = -1;
  int raw = 0;
  if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) status = WEXITSTATUS(raw);
  return screen;
}

// A bar while the frames are made, taken away at the end, only where
// standard error is a terminal and --quiet is not given.
TEST(ExportProgress, ABarOnlyOnATerminal) {
  const std::string dir = kaltest::MakeTempDir("progress");
  int status = -1;
  const std::string screen = OnATerminal({kCube, "-o", dir + "/spin.gif"}, status);
  EXPECT_EQ(status, 0) << screen;
  const std::size_t first = screen.find("\rkal-export: [");
  const std::size_t last = screen.find("] 360/360 frames");
  const std::size_t erased = screen.rfind("\r\x1b[K");
  ASSERT_NE(first, std::string::npos) << screen;
  ASSERT_NE(last, std::string::npos) << screen;
  ASSERT_NE(erased, std::string::npos) << screen;
  EXPECT_LT(first, last);
  EXPECT_LT(last, erased);
  // Nothing after the bar is taken away.
  EXPECT_EQ(screen.substr(erased), "\r\x1b[K");
  EXPECT_TRUE(std::filesystem::exists(dir + "/spin.gif"));

  EXPECT_EQ(OnATerminal({kCube, "-o", dir + "/quiet.gif", "--quiet"}, status), "");
  EXPECT_EQ(status, 0);
  // Through a pipe, without --quiet: nothing either.
  const kaltest::KalRun piped = Export({kCube, "-o", dir + "/piped.gif"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  std::filesystem::remove_all(dir);
}

}  // namespace
