// The real kal binary's messages that quote outside text (a setting's value,
// a piece of a key script, a file name): one line of bounded length, control
// bytes escaped, file names as the bytes they are; and a reason said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/kal_process.h"
#include "support/text.h"
#include "support/tmpfs.h"

using kaltest::KalOptions;
using kaltest::KalRun;
using kaltest::RunKal;

namespace {

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";

// One line, its end the only control byte, and no longer than a few
// quoted values of the longest shown.
void ExpectOneTameLine(const std::string& text) {
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_TRUE(std::none_of(text.begin(), text.end() - 1, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  })) << text;
  EXPECT_LT(text.size(), 600u) << text;
}

struct HostileSetting {
  const char* name;
  const char* variable;
  std::string value;  // after the temp directory, for the paths
  bool path;
  const char* shows;  // a part of the line
};

TEST(Messages, ASettingsRefusalQuotesItsValueOnOneLine) {
  const std::string dir = kaltest::MakeTempDir("e2e-msg");
  kaltest::WriteFile(dir + "/file", "x");
  const std::string longer(5000, 'v');
  const HostileSetting cases[] = {
      {"video with a line end and escape", "KAL_VIDEO", "vga\n\x1b[2Jx", false,
       "'vga\\n\\x1b[2Jx'"},
      {"very long video", "KAL_VIDEO", longer, false, "vvv..."},
      {"key name with a line end", "KAL_KEYS", "{a\nb}", false, "{a\\nb}"},
      {"key name with a C1 control", "KAL_KEYS",
       "{\xc2\x9b"
       "2J}",
       false, "{\\xc2\\x9b2J}"},
      {"very long key name", "KAL_KEYS", "{" + longer + "}", false, "{vvv"},
      {"wait with an escape", "KAL_KEYS", "{wait \x1b}", false, "{wait \\x1b}"},
      {"trace path with a line end", "KAL_TRACE", "/no\ndir/trace.txt", true, "no\\ndir"},
      {"snapshot path below a file", "KAL_SNAPSHOTS", "/file/\x1b]0;title\x07", true,
       "\\x1b]0;title\\x07"},
  };
  for (const HostileSetting& c : cases) {
    SCOPED_TRACE(c.name);
    KalOptions o;
    o.args = {kCube};
    o.with_trace = false;
    o.headless = std::string(c.variable) != "KAL_VIDEO";
    o.env = {{c.variable, c.path ? dir + c.value : c.value}};
    const KalRun run = RunKal(o);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind(std::string(c.variable) + ": ", 0), 0u) << run.err;
    ExpectOneTameLine(run.err);
    EXPECT_NE(run.err.find(c.shows), std::string::npos) << run.err;
  }
  std::filesystem::remove_all(dir);
}

struct HostileName {
  const char* name;
  std::string file;      // in the temp directory
  const char* contents;  // refused by the loader or by the importer
  std::string shown;     // the whole line, after the temp directory
};

TEST(Messages, TheLoadersRefusalShowsTheFileNameAsItsBytesOnOneLine) {
  const std::string dir = kaltest::MakeTempDir("e2e-names");
  const char* kBadObject = "1,\n-40000,0,0,\n";
  const std::string kBadNumber = ":2: a number outside -32768..32767\n";
  // Points and no faces: a mesh file that the importer refuses.
  const char* kNoFaces = "v 0 0 0\nv 1 0 0\np 1 2\n";
  const std::string kNoFacesWhy = ": the scene has no faces, only points or lines\n";
  const HostileName cases[] = {
      {"UTF-8, not code page 437", "h\xc3\xa9llo.K04", kBadObject, "h\xc3\xa9llo.K04" + kBadNumber},
      {"a line end and an escape", "two\nlines\x1b[31m.K04", kBadObject,
       "two\\nlines\\x1b[31m.K04" + kBadNumber},
      {"not UTF-8", "\xff\xfe.K04", kBadObject, "\\xff\\xfe.K04" + kBadNumber},
      {"a mesh file, UTF-8", "h\xc3\xa9llo.obj", kNoFaces, "h\xc3\xa9llo.obj" + kNoFacesWhy},
      {"a mesh file, a C1 control and not UTF-8", "\xc2\x9b\xff.obj", kNoFaces,
       "\\xc2\\x9b\\xff.obj" + kNoFacesWhy},
  };
  for (const HostileName& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.file;
    kaltest::WriteFile(path, c.contents);
    KalOptions o;
    o.args = {path};
    const KalRun run = RunKal(o);
    EXPECT_EQ(run.status, 1);
    ExpectOneTameLine(run.out);
    EXPECT_EQ(run.out, dir + "/" + c.shown);
  }
  // A reader's own words about a mesh file that it cannot make out quote the
  // name too: as bytes, escaped where they are not UTF-8.
  const std::string corrupt = dir + "/bad-h\xc3\xa9llo-\xff.3ds";
  kaltest::WriteFile(corrupt, std::string("\x00\x01\x02garbage", 10));
  KalOptions o;
  o.args = {corrupt};
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 1);
  ExpectOneTameLine(run.out);
  EXPECT_EQ(run.out.rfind(dir + "/bad-h\xc3\xa9llo-\\xff.3ds: cannot read it: ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find(": " + dir + "/bad-h\xc3\xa9llo-\\xff.3ds\n"), std::string::npos)
      << run.out;
  // One it cannot open at all is said so in the system's words.
  o.args = {dir + "/missing-h\xc3\xa9llo-\xff.obj"};
  const KalRun missing = RunKal(o);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out,
            dir + "/missing-h\xc3\xa9llo-\\xff.obj: cannot read it: No such file or directory\n");
  std::filesystem::remove_all(dir);
}

TEST(Messages, TheImportReportOfAMeshFileQuotesItsNameTamely) {
  const std::string dir = kaltest::MakeTempDir("e2e-report");
  const std::string name = "c\xc2\x9b\x1b.obj";  // a C1 control and an escape
  std::filesystem::copy_file(std::string(KAL_SOURCE_DIR) + "/tests/data/import/cube.obj",
                             dir + "/" + name);
  KalOptions o;
  o.args = {dir + "/" + name};
  o.env = {{"KAL_KEYS", "q"}};
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 0);
  for (const std::string& line : kaltest::SplitLines(run.err)) {
    EXPECT_EQ(line.rfind("kal: " + dir + "/c\\xc2\\x9b\\x1b.obj: ", 0), 0u) << line;
    ExpectOneTameLine(line + "\n");
  }
  EXPECT_FALSE(run.err.empty()) << "the report";
  std::filesystem::remove_all(dir);
}

TEST(Messages, ASnapshotThatCannotBeWrittenSaysItsReasonOnce) {
  const std::string dir = kaltest::MakeTempDir("e2e-snapfail");
  // The first picture's name is taken by a directory.
  std::filesystem::create_directories(dir + "/000001.png");
  KalOptions o;
  o.args = {kCube};
  o.env = {{"KAL_KEYS", "q"}};
  o.snapshots = dir;
  KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "KAL_SNAPSHOTS: cannot write '" + dir + "/000001.png': Is a directory\n");
  std::filesystem::remove_all(dir);

  // A disk that fills up partway: a few pictures fit, the next one does not.
  const kaltest::SmallTmpfs tmpfs(64);
  if (tmpfs.dir().empty()) GTEST_SKIP() << "no tmpfs could be mounted here";
  o.env = {{"KAL_KEYS", "x{frames 200}q"}};
  o.snapshots = tmpfs.dir();
  run = RunKal(o);
  EXPECT_EQ(run.status, 2);
  const std::vector<std::string> written = kaltest::FileNames(tmpfs.dir());
  ASSERT_FALSE(written.empty());
  char next[16];
  std::snprintf(next, sizeof next, "%06zu.png", written.size() + 1);
  EXPECT_EQ(run.err, "KAL_SNAPSHOTS: cannot write '" + tmpfs.dir() + "/" + next +
                         "': No space left on device\n");
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back(), "exit 2");
}

TEST(Messages, TheHeadlessEchoOfAnExtendedKeyIsABlankNeverANul) {
  KalOptions o;
  o.args = {kCube};
  o.env = {{"KAL_KEYS", "{f10}{up}q"}};
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find('\0'), std::string::npos);
  EXPECT_NE(run.out.find("Make your selection :  "), std::string::npos)
      << "the blank the PC showed";
}

}  // namespace
