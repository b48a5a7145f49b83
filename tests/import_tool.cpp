// kal-import and kal on mesh files as a user runs them: options, exit
// statuses and messages, the file written, and the viewer opening a mesh
// file in memory exactly as the object file made from it.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/kal_process.h"
#include "support/text.h"

using kaltest::KalOptions;
using kaltest::KalRun;
using kaltest::SplitLines;

namespace {

const std::string kData = std::string(KAL_SOURCE_DIR) + "/tests/data/import/";
const std::string kModels = "/usr/share/assimp/models/";

KalRun Tool(const std::vector<std::string>& args) {
  KalOptions o;
  o.binary = KAL_IMPORT_BINARY;
  o.with_trace = false;
  o.args = args;
  return kaltest::RunKal(o);
}

KalRun Viewer(const std::string& file, const std::string& keys, const std::string& snapshots = "") {
  KalOptions o;
  o.args = {file};
  o.env = {{"KAL_KEYS", keys}};
  o.snapshots = snapshots;
  return kaltest::RunKal(o);
}

// Everything after the first line, which names the version that wrote it.
std::string AfterFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

TEST(ImportTool, StatusesAndMessages) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    std::string err;  // the start of standard error
  };
  const std::string cube = kData + "cube.obj";
  const Case cases[] = {
      {{"--help"}, 0, "Converts a mesh file", ""},
      {{"--version"}, 0, "kal-import 0.", ""},
      {{}, 2, "", "kal-import: IN is required"},
      {{"--bogus", cube}, 2, "", "kal-import: "},
      {{"--up", "w", cube}, 2, "", "kal-import: --up: not an axis: w"},
      {{"--up", "y", "--front", "-y", cube}, 2, "", "kal-import: --front: must be another axis"},
      {{"--up", "z", "-q", cube}, 0, "* made by kal-import", ""},
      {{"--up", "-x", "--front", "-z", "-q", cube}, 0, "* made by kal-import", ""},
      {{"--size", "0", cube}, 2, "", "kal-import: --size"},
      {{"--color", "8", cube}, 2, "", "kal-import: --color"},
      {{"--max-polygons", "40000", cube}, 2, "", "kal-import: --max-polygons"},
      // --check converts nothing, so the conversion's options are mistakes beside it.
      {{"--check", "-o", "out.K04", cube}, 2, "", "kal-import: --output excludes --check"},
      {{"--check", "--up", "z", cube}, 2, "", "kal-import: --up excludes --check"},
      {{kModels + "OBJ/point_cloud.obj"},
       1,
       "",
       "kal-import: /usr/share/assimp/models/OBJ/point_cloud.obj: the scene has no faces"},
      {{"--max-polygons", "3", cube}, 1, "", "kal-import: "},
      // A file that cannot be read is said so in the system's words, not the reader's.
      {{kData + "no-such.obj"},
       1,
       "",
       "kal-import: " + kData + "no-such.obj: cannot read it: No such file or directory\n"},
      {{kData}, 1, "", "kal-import: " + kData + ": cannot read it: Is a directory\n"},
      {{kData + "cube.K04"}, 1, "", "kal-import: " + kData + "cube.K04: an object file already"},
      // A name with an escape sequence, a bell and a C1 control: shown, not sent.
      {{kData + "no\x1b]0;t\x07-\xc2\x9b.obj"},
       1,
       "",
       "kal-import: " + kData + "no\\x1b]0;t\\x07-\\xc2\\x9b.obj: cannot read it: "},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const KalRun run = Tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    // No control byte but the line ends, none of C1, nothing that is not UTF-8.
    for (const std::string& line : SplitLines(run.err)) {
      EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return b < 0x20 || b == 0x7f || b == 0xff;
      })) << line;
      EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
    }
    if (c.status != 0) {
      EXPECT_EQ(SplitLines(run.err).size(), 1u) << "one line: " << run.err;
    }
    if (c.status == 1) {
      EXPECT_EQ(run.out, "") << "nothing half done";
    }
  }
}

TEST(ImportTool, WritesTheGoldenCubeAndReportsOnStandardError) {
  // cube.K04 was written by kal-import from cube.obj and checked by hand:
  // the red front toward the viewer (y = 58), the green top up (z = 58),
  // every face clockwise seen from outside, one colour ramp per material.
  const std::string golden = kaltest::ReadFile(kData + "cube.K04");
  const std::string dir = kaltest::MakeTempDir("import-out");
  const std::string out = dir + "/cube.K04";

  const KalRun written = Tool({kData + "cube.obj", "-o", out});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  const std::string text = kaltest::ReadFile(out);
  EXPECT_EQ(AfterFirstLine(text), AfterFirstLine(golden));
  EXPECT_EQ(SplitLines(text)[0].rfind("* made by kal-import ", 0), 0u);
  EXPECT_NE(SplitLines(text)[0].find(" from cube.obj"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file left beside it";
  const std::vector<std::string> report = SplitLines(written.err);
  ASSERT_GE(report.size(), 4u);
  for (const std::string& line : report) {
    EXPECT_EQ(line.rfind("kal-import: " + kData + "cube.obj: ", 0), 0u) << line;
  }
  EXPECT_NE(written.err.find("colours: red 1, yellow 1, blue 1, purple 1, green 1, brown 1"),
            std::string::npos);

  const KalRun to_stdout = Tool({"--quiet", kData + "cube.obj"});
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_stdout.err, "") << "--quiet";
  EXPECT_EQ(to_stdout.out, text);

  // A refused input leaves an existing output as it was.
  kaltest::WriteFile(out, "keep");
  const KalRun refused = Tool({kModels + "OBJ/point_cloud.obj", "-o", out});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(kaltest::ReadFile(out), "keep");
  const KalRun unwritable = Tool({kData + "cube.obj", "-o", dir + "/no/such/dir/x.K04"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err.rfind("kal-import: " + dir + "/no/such/dir/x.K04: cannot write it: ", 0),
            0u)
      << unwritable.err;
}

// On a terminal, a progress line while the file is read, taken away again
// before the report; through a pipe (every other test here) none.
TEST(ImportTool, ProgressOnlyOnATerminal) {
  const std::string dir = kaltest::MakeTempDir("import-tty");
  const std::string out = dir + "/cube.K04";
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(KAL_IMPORT_BINARY, KAL_IMPORT_BINARY, (kData + "cube.obj").c_str(), "-o", out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, n);
  close(master);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::size_t progress = screen.find("kal-import: reading " + kData + "cube.obj");
  const std::size_t erased = screen.find("\r\x1b[K");
  const std::size_t report = screen.find("colours: red 1");
  ASSERT_NE(progress, std::string::npos) << screen;
  ASSERT_NE(erased, std::string::npos) << screen;
  ASSERT_NE(report, std::string::npos) << screen;
  EXPECT_LT(progress, erased);
  EXPECT_LT(erased, report);
}

// The viewer opens a mesh file through the importer, in memory: the session
// is exactly that of the object file kal-import writes, frame by frame.
TEST(ViewerOnMeshFiles, SameSessionAsTheConvertedFile) {
  const std::string dir = kaltest::MakeTempDir("import-view");
  for (const std::string& model : {kData + "cube.obj", kModels + "OBJ/spider.obj"}) {
    SCOPED_TRACE(model);
    const std::string converted = dir + "/converted.K04";
    ASSERT_EQ(Tool({"-q", model, "-o", converted}).status, 0);
    const std::string keys = "a{frames 40} x{frames 5} d300\\nq";
    const KalRun from_mesh = Viewer(model, keys, dir + "/mesh");
    const KalRun from_file = Viewer(converted, keys, dir + "/file");
    ASSERT_EQ(from_mesh.status, 0) << from_mesh.out;
    EXPECT_EQ(from_mesh.status, from_file.status);
    EXPECT_EQ(from_mesh.out, from_file.out);
    ASSERT_GT(from_mesh.trace.size(), 100u);
    EXPECT_EQ(from_mesh.trace, from_file.trace);
    for (const auto& shot : std::filesystem::directory_iterator(dir + "/file")) {
      EXPECT_EQ(kaltest::ReadFile(shot.path().string()),
                kaltest::ReadFile(dir + "/mesh/" + shot.path().filename().string()))
          << shot.path().filename();
    }
    // The report goes beside the session, on standard error.
    EXPECT_EQ(from_mesh.err.rfind("kal: " + model + ": ", 0), 0u) << from_mesh.err;
    EXPECT_EQ(from_file.err, "");
    std::filesystem::remove_all(dir + "/mesh");
    std::filesystem::remove_all(dir + "/file");
  }
}

TEST(ViewerOnMeshFiles, ARefusedMeshFileIsOneLineAndStatusOne) {
  const KalRun run = Viewer(kModels + "OBJ/point_cloud.obj", "q");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            kModels + "OBJ/point_cloud.obj: the scene has no faces, only points or lines\n");
}

// The importer comes into the viewer only with a mesh file: an object
// file's session maps none of the asset library (the dynamic loader lists
// every library it maps with LD_DEBUG=files). A viewer without its module
// refuses a mesh file in one line, and still opens object files.
TEST(ViewerOnMeshFiles, TheImporterIsLoadedOnlyForAMeshFile) {
  if (!KAL_IMPORTER_ON_DEMAND) GTEST_SKIP() << "the importer is linked into this build's viewer";
  const std::string cube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
  struct Case {
    std::string file;
    bool loads;
  };
  for (const Case& c : {Case{cube, false}, Case{kData + "cube.obj", true}}) {
    SCOPED_TRACE(c.file);
    KalOptions o;
    o.args = {c.file};
    o.env = {{"KAL_KEYS", "a{frames 3} q"}, {"LD_DEBUG", "files"}};
    const KalRun run = kaltest::RunKal(o);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find("libassimp") != std::string::npos, c.loads);
    EXPECT_EQ(run.err.find("kal-meshes.so") != std::string::npos, c.loads);
  }

  const std::string alone = kaltest::MakeTempDir("import-alone") + "/kal";
  std::filesystem::copy_file(KAL_VIEWER_BINARY, alone);
  KalOptions o;
  o.binary = alone;
  o.env = {{"KAL_KEYS", "a{frames 3} q"}};
  o.args = {cube};
  EXPECT_EQ(kaltest::RunKal(o).status, 0);
  o.args = {kData + "cube.obj"};
  const KalRun refused = kaltest::RunKal(o);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.rfind(kData + "cube.obj: mesh files cannot be read: ", 0), 0u)
      << refused.out;
  EXPECT_EQ(refused.out.find('\n'), refused.out.size() - 1) << refused.out;
}

// Which colour ramps the frame's triangles are drawn in, by the area they
// cover on the screen.
std::map<int, double> AreaByRamp(const std::vector<std::string>& trace, int frame) {
  std::map<int, double> area;
  int flips = 0;
  for (const std::string& line : trace) {
    if (line.rfind("page_flip", 0) == 0) ++flips;
    if (flips != frame - 1 || line.rfind("triangle ", 0) != 0) continue;
    std::istringstream in(line.substr(9));
    double x0, y0, x1, y1, x2, y2;
    int colour;
    in >> x0 >> y0 >> x1 >> y1 >> x2 >> y2 >> colour;
    // Ramp n runs from palette entry 32 n - 16 to 32 n + 15.
    area[(colour + 16) / 32] += std::abs((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)) / 2;
  }
  return area;
}

// Seen nearly head on (the first frame of all-axes spinning is at 3, 2 and 3
// degrees), the imported cube shows its front, red, toward the viewer, and
// nothing of its other faces: seen from the viewer's place in front of it,
// they all face away. Turned a quarter round on x (where Y-spinning starts),
// the bottom, brown, is toward the viewer.
TEST(ViewerOnMeshFiles, TheImportedCubeShowsItsFront) {
  struct Case {
    const char* keys;
    int ramp;  // 2 red front, 7 brown bottom
  };
  for (const Case& c : {Case{"a{frames 1} q", 2}, Case{"y{frames 1} q", 7}}) {
    SCOPED_TRACE(c.keys);
    const KalRun run = Viewer(kData + "cube.obj", c.keys);
    ASSERT_EQ(run.status, 0);
    const std::map<int, double> area = AreaByRamp(run.trace, 1);
    ASSERT_EQ(area.size(), 1u);
    EXPECT_EQ(area.begin()->first, c.ramp);
    // The face of side 116 at distance 256 - 58 fills about 150 x 150
    // pixels.
    EXPECT_GT(area.begin()->second, 140.0 * 140.0);
  }
}

}  // namespace
