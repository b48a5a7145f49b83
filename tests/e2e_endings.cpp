// The real kal binary's ways of ending besides its own: a trace that cannot
// be written, the signals that ask it to end, a key script used up while an
// object spins, a trace that would overwrite the object, and standard files
// closed by whoever started it. Nothing lost, nothing hung.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/kal_process.h"
#include "support/text.h"
#include "support/tmpfs.h"

using kaltest::KalOptions;
using kaltest::KalRun;
using kaltest::LinesOf;
using kaltest::RunKal;

namespace {

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
// Spins on X for as long as anyone cares to wait.
const char* kSpinLong = "x{frames 100000000}q";
const std::string kMenuPrompt = "Make your selection : ";

// The name is more than a label: the loop compares it with two literals to pick the trace's path,
// and a row that matches neither goes to /dev/full. Rename a row and its comparison together.
struct TraceFault {
  const char* name;
  const char* keys;
  bool long_session;  // more than the trace's buffer: the failure comes midway
  const char* reason;
};

TEST(TraceFaults, AFailedTraceWriteEndsTheProgramWithOneLineAndStatusTwo) {
  const kaltest::SmallTmpfs tmpfs(64);
  const std::string limited_dir = kaltest::MakeTempDir("fsize");
  const TraceFault faults[] = {
      {"/dev/full, a short session", "q", false, "No space left on device"},
      {"/dev/full, a long session", "x{frames 20000} q", true, "No space left on device"},
      {"a full tmpfs", "x{frames 20000} q", true, "No space left on device"},
      {"a file size limit", "x{frames 20000} q", true, "File too large"},
  };
  for (const TraceFault& f : faults) {
    SCOPED_TRACE(f.name);
    std::string path = "/dev/full";
    KalOptions o;
    o.args = {kCube};
    // This test chooses the trace's path itself through KAL_TRACE in the environment, so the
    // harness's own trace is switched off.
    o.with_trace = false;
    if (std::string(f.name) == "a full tmpfs") {
      // An empty dir() means that the mount failed. Only this row is then skipped; the size limit
      // row after it still runs.
      if (tmpfs.dir().empty()) {
        std::cout << "(no tmpfs could be mounted here: that row is left out)\n";
        continue;
      }
      path = tmpfs.dir() + "/trace.txt";
    } else if (std::string(f.name) == "a file size limit") {
      path = limited_dir + "/trace.txt";
      // The limit is 65536 bytes. The line "page_flip 0 0" with its line end takes 14 bytes, so
      // 20000 frames write at least 280000 bytes of flips alone and pass the limit long before the
      // script's q.
      o.file_size_limit = 64 * 1024;
    }
    o.env = {{"KAL_KEYS", f.keys}, {"KAL_TRACE", path}};
    const KalRun run = RunKal(o);
    EXPECT_EQ(run.status, 2);
    // The whole of standard error is compared, so a second complaint about the same failure, or a
    // missing path or reason, fails the row.
    EXPECT_EQ(run.err, "KAL_TRACE: cannot write the trace file '" + path + "': " + f.reason + "\n");
    // The farewell is checked for long sessions only: a short trace may fit in the buffer until
    // the end, when the farewell has already been printed.
    if (f.long_session) {
      // Ended at once, not at the end of the session.
      EXPECT_EQ(run.out.find("Thank you for using KAL."), std::string::npos);
    }
  }
  std::filesystem::remove_all(limited_dir);
}

// A trace that is a pipe (KAL_TRACE naming a FIFO): a reader that takes it
// all, and one that stops reading, while a signal ends a long spin.
TEST(TraceFaults, ATraceOnAPipeEndsAtASignalWhetherItsReaderReadsOrNot) {
  const std::string dir = kaltest::MakeTempDir("fifo");
  const std::string fifo = dir + "/trace";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Both rounds use the same FIFO. Once the writer and the reader have closed it, the system
  // discards what was left in it, so the second round starts with an empty pipe.
  for (const bool reads : {true, false}) {
    SCOPED_TRACE(reads ? "a reader that reads" : "a reader that stopped reading");
    // Opened for reading first (without waiting for the writer), so that
    // the viewer's open finds its reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string taken;
    // Set by the test's thread and read by the draining one, hence atomic.
    std::atomic<bool> done{false};
    // When reads is false the loop ends at once, but the descriptor stays open until after the
    // run. The writer therefore still has a reader and gets no broken pipe error; the pipe just
    // fills and stays full.
    std::thread drain([&] {
      char buf[65536];
      while (reads && !done) {
        pollfd p{reader, POLLIN, 0};
        // The 50 ms limit brings the loop back to look at done even when nothing arrives, so the
        // join below cannot wait for ever.
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(reader, buf, sizeof buf);
        if (n > 0) taken.append(buf, static_cast<std::size_t>(n));
      }
    });
    KalOptions o;
    o.args = {kCube};
    o.with_trace = false;
    o.timeout_s = 20;
    o.env = {{"KAL_KEYS", kSpinLong}, {"KAL_TRACE", fifo}};
    o.signal = SIGTERM;
    // The x after the prompt is the echo of the mode key, so the signal is not sent while the menu
    // still waits for its key.
    o.signal_when_out = "Make your selection : x";
    o.signal_delay_ms = 1000;
    const KalRun run = RunKal(o);
    // The order matters: done lets the thread leave its loop, the join makes taken ready to be
    // read here, and only then may the descriptor that the thread polls be closed.
    done = true;
    drain.join();
    close(reader);
    EXPECT_FALSE(run.timed_out) << "held up by the trace's reader";
    if (reads) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      const std::vector<std::string> trace = kaltest::SplitLines(taken);
      ASSERT_FALSE(trace.empty());
      EXPECT_EQ(trace.back(), "exit 0");
      EXPECT_GT(LinesOf(trace, "page_flip").size(), 10u);
    } else {
      // Never a short trace with status 0.
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "KAL_TRACE: cannot write the trace file '" + fifo +
                             "': its reader took no more before the program ended\n");
    }
  }
  std::filesystem::remove_all(dir);
}

struct Ending {
  const char* where;
  const char* keys;  // nullptr: standard input, left open, is the keyboard
  const char* typed;
  const char* shown;  // the signal comes once standard output shows this
  int delay_ms;
};

// Each row's shown text marks the moment when the program has reached that wait. For "l12" the
// text includes the typed 12, so the signal falls inside a line whose Enter never comes. Spinning
// gets the longer delay because its flips are counted afterwards.
const Ending kWaits[] = {
    {"at the menu", nullptr, "", "Make your selection : ", 50},
    {"spinning", kSpinLong, "", "Make your selection : x", 300},
    {"in a prompt", nullptr, "d", "the distance away from the screen : ", 50},
    {"in a half typed line", nullptr, "l12", "X coordinate : 12", 50},
};

TEST(Signals, EachOneEndsTheProgramAsAClosedWindowDoesWhereverItWaits) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Ending& w : kWaits) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " " + w.where);
      KalOptions o;
      o.args = {kCube};
      o.timeout_s = 20;
      if (w.keys != nullptr) {
        o.env = {{"KAL_KEYS", w.keys}};
      } else {
        o.stdin_text = w.typed;
        // Headless, the end of standard input also ends the program with status 0. Holding it open
        // leaves the signal as the only thing that can end the wait.
        o.stdin_stays_open = true;
      }
      o.signal = sig;
      o.signal_when_out = w.shown;
      o.signal_delay_ms = w.delay_ms;
      const KalRun run = RunKal(o);
      EXPECT_TRUE(kaltest::EndedCleanly(run));
      EXPECT_EQ(LinesOf(run.trace, "text_init").size(), 1u);
      if (std::string(w.where) == "spinning") {
        EXPECT_GT(LinesOf(run.trace, "page_flip").size(), 10u);
      }
    }
  }
}

TEST(Signals, EachOneEndsTheProgramWhileAReaderThatStoppedHoldsUpItsOutput) {
  // Menu after menu copied to standard output, which nobody reads: the pipe
  // fills and the copy's write waits for room that never comes.
  std::string keys;
  // No menu choice is bound to k, so each one brings the whole menu again. A menu's box alone is
  // over 500 bytes, so 2000 of them make more than a million, far beyond the 65536 that a Linux
  // pipe holds by default.
  for (int i = 0; i < 2000; ++i) keys += 'k';
  keys += 'q';
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    KalOptions o;
    o.args = {kCube};
    o.timeout_s = 20;
    o.env = {{"KAL_KEYS", keys}};
    o.stdout_unread = true;
    o.signal = sig;
    // Nobody reads the output, so there is no text to wait for and the delay alone places the
    // signal.
    o.signal_delay_ms = 500;
    const KalRun run = RunKal(o);
    EXPECT_TRUE(kaltest::EndedCleanly(run));
    // The full script would make 2001 reads, 2000 for k and one for q, so a count below 2000 shows
    // that the signal ended the run.
    EXPECT_LT(LinesOf(run.trace, "getche").size(), 2000u) << "ended before the script did";
  }
}

struct UsedUp {
  const char* name;
  const char* keys;  // nullptr: standard input, which ends
  const char* typed;
  std::size_t flips;
};

TEST(UsedUpKeys, HeadlessASpinWithNoKeysLeftEndsAtItsNextKeyTest) {
  // A spin draws a frame before it tests for a key, so a script ending in x still gives 1 flip. A
  // hold with no key after it gives 1 as well, not its 3. In the third row z draws 4 frames, l
  // ends that spin, and y draws 1 more: 5 in all.
  const UsedUp cases[] = {
      {"a script that ends in a mode key", "x", "", 1},
      {"a script that ends in a hold", "a{frames 3}", "", 1},
      {"a script whose last key ends one spin and starts another", "z{frames 4}ly", "", 5},
      {"standard input at its end", nullptr, "x", 1},
  };
  for (const UsedUp& c : cases) {
    SCOPED_TRACE(c.name);
    KalOptions o;
    o.args = {kCube};
    o.timeout_s = 20;
    if (c.keys != nullptr) {
      o.env = {{"KAL_KEYS", c.keys}};
    } else {
      o.stdin_text = c.typed;
    }
    const KalRun run = RunKal(o);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    // The next line indexes size() - 2, which would wrap round to a huge index for a shorter
    // trace.
    ASSERT_GE(run.trace.size(), 2u);
    EXPECT_EQ(run.trace[run.trace.size() - 2], "key_waiting 0");
    EXPECT_EQ(run.trace.back(), "exit 0");
    EXPECT_EQ(LinesOf(run.trace, "page_flip").size(), c.flips);
  }
}

TEST(TraceOverObject, ATraceNamingTheObjectFileIsRefusedAndTheObjectLeftAlone) {
  const std::string dir = kaltest::MakeTempDir("e2e-same");
  const std::string object = dir + "/cube.K04";
  // The test works on a copy, so a failure here cannot overwrite the object that the other tests
  // load.
  std::filesystem::copy_file(kCube, object);
  const std::string before = kaltest::ReadFile(object);
  // The directory has to exist: the system walks through sub before it follows the "..", and the
  // path would not resolve without it.
  std::filesystem::create_directories(dir + "/sub");
  std::filesystem::create_symlink(object, dir + "/link.K04");
  std::filesystem::create_hard_link(object, dir + "/hard.K04");
  struct Case {
    const char* name;
    std::string trace;
  };
  const Case cases[] = {
      {"the same path", object},
      {"another path to it", dir + "/sub/../cube.K04"},
      {"a symbolic link", dir + "/link.K04"},
      {"a hard link", dir + "/hard.K04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KalOptions o;
    o.args = {object};
    o.with_trace = false;
    o.env = {{"KAL_KEYS", "q"}, {"KAL_TRACE", c.trace}};
    const KalRun run = RunKal(o);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("KAL_TRACE: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("is the object file"), std::string::npos) << run.err;
    // The first line end must be the last character. An empty text would pass this too, as npos
    // equals 0 - 1 in unsigned arithmetic; the prefix check above rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(kaltest::ReadFile(object), before);
  }
  // Another file of the same contents is no reason to refuse.
  KalOptions o;
  o.args = {object};
  o.with_trace = false;
  o.env = {{"KAL_KEYS", "q"}, {"KAL_TRACE", dir + "/copy.K04"}};
  // The copy has the object's bytes but is a file of its own. Status 0 shows that the refusal
  // depends on which file is named, not on what it contains.
  std::filesystem::copy_file(object, dir + "/copy.K04");
  EXPECT_EQ(RunKal(o).status, 0);
  std::filesystem::remove_all(dir);
}

TEST(ClosedStandardFiles, NoFileTheProgramOpensTakesTheirPlace) {
  // A new descriptor gets the lowest free number. With 1 closed, a trace file could become
  // descriptor 1 and receive the menu's text, so the first word of each trace line must be one of
  // these.
  const std::set<std::string> kTraceWords = {"text_init",   "set_mode",  "set_doublebuffer",
                                             "page_flip",   "text_mode", "rect_fill",
                                             "triangle",    "line",      "put_pix",
                                             "printf",      "retrace",   "get_palette",
                                             "set_palette", "out",       "input",
                                             "key_waiting", "getch",     "getche",
                                             "snapshot",    "exit"};
  const std::vector<std::vector<int>> closings = {{1}, {0}, {2}, {0, 1, 2}, {1, 2}};
  for (const std::vector<int>& closed : closings) {
    std::string name;
    for (const int fd : closed) name += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + name);
    KalOptions o;
    o.args = {kCube};
    // The script goes through a prompt, a spin and the menu, so there is printing, key reading and
    // drawing while the files are closed.
    o.env = {{"KAL_KEYS", "d300\\nx{frames 3} q"}};
    o.closed_fds = closed;
    const KalRun run = RunKal(o);
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back(), "exit 0");
    for (const std::string& line : run.trace) {
      // For a line without arguments find returns npos, and substr then yields the whole line as
      // its word.
      EXPECT_TRUE(kTraceWords.count(line.substr(0, line.find(' '))) == 1) << line;
    }
    EXPECT_EQ(LinesOf(run.trace, "page_flip").size(), 3u);
  }
}

}  // namespace
