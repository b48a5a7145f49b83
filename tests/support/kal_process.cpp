/*
 * Runs a child program with a controlled environment and turns what it leaves behind into a KalRun
 * for tests to examine. RunKal prepares the environment and arguments before it forks, drains the
 * output pipes in one poll loop that also handles the timeout and the optional signal, then reaps
 * the child and reads its trace. EndedCleanly, LinesOf and Unescape work on those results, and the
 * small file helpers serve the other test support code too.
 */
#include "support/kal_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/text.h"

namespace kaltest {

std::string MakeTempDir(const std::string& tag) {
  std::string templ =
      (std::filesystem::temp_directory_path() / ("kal-" + tag + "-XXXXXX")).string();
  // mkdtemp fills in the six X characters in place, so templ holds the real path afterwards.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

KalRun RunKal(const KalOptions& options) {
  const std::string dir = MakeTempDir("run");
  const std::string trace_path = dir + "/trace.txt";
  std::vector<std::string> env_strings;
  // Keep what the sanitizers and the X server need; nothing else leaks in.
  for (const char* keep :
       {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "DISPLAY", "XAUTHORITY"}) {
    // A name set in options.env wins: the inherited value is left out, so the two do not stand
    // side by side.
    bool overridden = false;
    for (const auto& kv : options.env) overridden = overridden || kv.first == keep;
    if (const char* v = std::getenv(keep); v != nullptr && !overridden)
      env_strings.push_back(std::string(keep) + "=" + v);
  }
  if (options.headless) env_strings.push_back("KAL_VIDEO=headless");
  if (options.with_trace) env_strings.push_back("KAL_TRACE=" + trace_path);
  if (!options.snapshots.empty()) env_strings.push_back("KAL_SNAPSHOTS=" + options.snapshots);
  for (const auto& [k, v] : options.env) env_strings.push_back(k + "=" + v);

  std::vector<std::string> argv_strings = {options.binary.empty() ? KAL_BINARY : options.binary};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());

  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const bool piped_in = !options.stdin_text.empty() || options.stdin_stays_open;
  // -1 means the parent holds no write end; the close after the loop tests for it.
  int in_pipe[2] = {-1, -1};
  if (piped_in && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (piped_in) {
      dup2(in_pipe[0], 0);
      close(in_pipe[0]);
      // A child that kept this write end would never see the end of its own standard input.
      close(in_pipe[1]);
    } else {
      const int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, 0);
    }
    // 0 is a real limit here; only a negative value means none. With SIGXFSZ ignored, a write past
    // the limit fails with an error and the process lives on.
    if (options.file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);  // ignored dispositions survive the exec
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Has to follow the dup2 calls, which would open 0, 1 and 2 again.
    for (const int fd : options.closed_fds) close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv, envp;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The path is used as it stands, without a PATH search. execve returns only on failure, which
    // the parent then sees as status 127.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, its reads would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (piped_in) {
    close(in_pipe[0]);
    const ssize_t written =
        options.stdin_text.empty()
            ? 0
            : write(in_pipe[1], options.stdin_text.data(), options.stdin_text.size());
    static_cast<void>(written);
    if (!options.stdin_stays_open) {
      close(in_pipe[1]);
      in_pipe[1] = -1;
    }
  }

  KalRun run;
  // With signal 0 this starts out true, which turns off both signal steps in the loop.
  bool signalled = options.signal == 0;
  std::chrono::steady_clock::time_point signal_at{};
  bool signal_due = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_s);
  // poll skips a negative descriptor. An unread standard output keeps its read end open until
  // after the loop, so a child that fills the pipe blocks and gets no SIGPIPE.
  pollfd fds[2] = {{options.stdout_unread ? -1 : out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = options.stdout_unread ? 1 : 2;
  char buf[65536];
  // Ends when the watched streams have closed, which is not the same as the child having exited.
  while (open_fds > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline) {
      kill(pid, SIGKILL);
      run.timed_out = true;
      break;
    }
    // An empty signal_when_out is found at position 0, so without a callback the signal falls due
    // on the first pass.
    if (!signalled && !signal_due &&
        (options.signal_when ? options.signal_when()
                             : run.out.find(options.signal_when_out) != std::string::npos)) {
      signal_due = true;
      signal_at = now + std::chrono::milliseconds(options.signal_delay_ms);
    }
    if (!signalled && signal_due && now >= signal_at) {
      kill(pid, options.signal);
      signalled = true;
    }
    // The short wait is for polling a callback or running down the delay. Waiting for text needs
    // none, since new output wakes poll; 200 ms bounds how late the deadline is noticed.
    const bool looking = !signalled && (signal_due || options.signal_when);
    if (poll(fds, 2, looking ? 10 : 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A pipe whose writer has gone may report POLLHUP alone; the read then returns 0 and closes
      // the stream here.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  if (options.stdout_unread) close(out_pipe[0]);
  // Closed before waitpid, so a child still waiting for input gets end of file and does not hold
  // up the wait.
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  // The trace lies inside dir, so it must be read before the directory is removed.
  if (options.with_trace) run.trace = SplitLines(ReadFile(trace_path));
  std::filesystem::remove_all(dir);
  return run;
}

// Prefix "exit" takes "exit" and "exit 0" but not "exited 0".
std::vector<std::string> LinesOf(const std::vector<std::string>& trace, const std::string& prefix) {
  std::vector<std::string> hits;
  for (const auto& line : trace) {
    if (line.compare(0, prefix.size(), prefix) == 0 &&
        (line.size() == prefix.size() || line[prefix.size()] == ' '))
      hits.push_back(line);
  }
  return hits;
}

// Turns \x41 into A and a doubled backslash into one. Before anything else the backslash is
// dropped and the next character kept, while a lone one at the very end stays.
std::string Unescape(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '\\') {
        bytes += '\\';
        ++i;
      } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
        bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
        i += 3;
      }
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace kaltest

namespace kaltest {

testing::AssertionResult EndedCleanly(const KalRun& run, int status) {
  // Tested first because a run killed at the timeout also has status -1, which would hide the real
  // reason.
  if (run.timed_out) return testing::AssertionFailure() << "killed at the timeout";
  if (run.status != status) {
    return testing::AssertionFailure() << "status " << run.status << ", not " << status;
  }
  if (!run.err.empty()) return testing::AssertionFailure() << "standard error: " << run.err;
  const std::string exit = "exit " + std::to_string(status);
  if (run.trace.empty() || run.trace.back() != exit) {
    return testing::AssertionFailure()
           << "trace ends with '" << (run.trace.empty() ? "" : run.trace.back()) << "'";
  }
  if (std::count(run.trace.begin(), run.trace.end(), exit) != 1) {
    return testing::AssertionFailure() << "more than one exit line";
  }
  return testing::AssertionSuccess();
}

}  // namespace kaltest
