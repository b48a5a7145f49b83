/*
 * Gives a test its own trace file, named by process id and a serial number so that parallel
 * processes and successive objects do not share one.
 */
#include "support/trace_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/pc/trace.h"
#include "support/text.h"

namespace kaltest {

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
  // Calling Lines ends the capture; the destructor closes once more.
  trace::close();
  return ReadLines(path_);
}

}  // namespace kaltest
