#include "support/trace_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/trace_file.h"

namespace kaltest {

void UseHeadless() { ::setenv("KAL_VIDEO", "headless", 1); }

TraceCapture::TraceCapture() {
  static int serial = 0;
  path_ = ::testing::TempDir() + "kal_trace_" + std::to_string(::getpid()) + "_" +
          std::to_string(++serial) + ".txt";
  std::string err;
  if (!trace::open(path_.c_str(), err)) ADD_FAILURE() << err;
}

TraceCapture::~TraceCapture() {
  trace::close();
  std::remove(path_.c_str());
}

std::vector<std::string> TraceCapture::Lines() {
  trace::close();
  return ReadLines(path_);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  for (char c = 0; in.get(c);) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line + "<no line end>");
  return lines;
}

std::string Fnv1aHex(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < n; ++i) {
    hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  }
  char text[17] = {};
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace kaltest
