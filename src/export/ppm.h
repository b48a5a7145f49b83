// Frames as a stream of binary PPM pictures (P6, 8 bits a channel), one
// after the other, for a video encoder reading a pipe.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "export/frame.h"

namespace exporter {

class PpmSink : public FrameSink {
 public:
  // `what` names the stream in messages ("standard output").
  PpmSink(std::FILE* out, std::string what, int scale);
  void add(const Frame& frame) override;
  void finish() override;

 private:
  [[noreturn]] void fail();
  std::FILE* out_;
  std::string what_;
  int scale_;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace exporter
