// The viewer's command line: --help and --version only as the whole first
// argument, and everything else still a file name.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/kal_process.h"

using kaltest::KalOptions;
using kaltest::KalRun;
using kaltest::RunKal;

namespace {

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
constexpr const char* kNotFound = "Could not find that file";

struct CommandLineCase {
  std::vector<std::string> args;
  int status;
  const char* out_pattern;  // what standard output matches, as a whole
  bool starts_pc;           // the emulated PC ran: its trace ends with exit
};

TEST(CommandLine, HelpAndVersionOnlyAsTheWholeFirstArgument) {
  const CommandLineCase cases[] = {
      {{"--version"}, 0, "kal [0-9]+\\.[0-9]+\\.[0-9]+\n", false},
      {{"--version", kCube}, 0, "kal [0-9]+\\.[0-9]+\\.[0-9]+\n", false},
      {{"--help"}, 0, "Usage: kal FILE\n[^]*kal\\(1\\)[^]*", false},
      {{"--help", "--version"}, 0, "Usage: kal FILE\n[^]*", false},
      // Anything else is a file name, as it always was.
      {{"-h"}, 1, "[^]*Could not find that file[^]*", true},
      {{"--helpme"}, 1, "[^]*Could not find that file[^]*", true},
      {{"-version"}, 1, "[^]*Could not find that file[^]*", true},
      {{kCube, "--help"}, 0, "[^]*MAIN MENU[^]*", true},
  };
  for (const auto& c : cases) {
    KalOptions o;
    o.args = c.args;
    o.env = {{"KAL_KEYS", "q"}};
    const KalRun run = RunKal(o);
    const std::string what = c.args.front();
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out_pattern))) << what << ":\n" << run.out;
    EXPECT_EQ(run.err, "") << what;
    if (c.starts_pc) {
      ASSERT_FALSE(run.trace.empty()) << what;
      EXPECT_EQ(run.trace.back(), "exit " + std::to_string(c.status)) << what;
    } else {
      EXPECT_TRUE(run.trace.empty()) << what << ": the PC was started";
    }
  }
}

TEST(CommandLine, AFileNamedLikeAnOptionOpensThroughItsPath) {
  const std::string dir = kaltest::MakeTempDir("cmdline");
  kaltest::WriteFile(dir + "/--help", kaltest::ReadFile(kCube));
  KalOptions o;
  o.args = {"./--help"};
  o.cwd = dir;
  o.env = {{"KAL_KEYS", "x{frames 2} q"}};
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find(kNotFound), std::string::npos);
  EXPECT_NE(kaltest::LinesOf(run.trace, "triangle").size(), 0u);
}

}  // namespace
