/*
 * Writes frames to a stream the caller supplies, each as a P6 header followed by rows of RGB
 * bytes. add() enlarges one row of palette indices into `row_`, expands it to three bytes a pixel
 * in `rgb_` and writes that `scale_` times, so no whole picture is held. finish() flushes the
 * stream but leaves it open.
 */
#include "export/ppm.h"

#include <cerrno>
#include <cstring>

#include "export/scale.h"

namespace exporter {

PpmSink::PpmSink(std::FILE* out, std::string what, int scale)
    : out_(out), what_(std::move(what)), scale_(scale) {}

void PpmSink::fail() {
  throw Failure("cannot write to " + what_ + ": " + std::strerror(errno != 0 ? errno : EIO));
}

void PpmSink::add(const Frame& frame) {
  const int width = frame.width * scale_;
  const int height = frame.height * scale_;
  // Cleared so that fail() does not report an older error; if nothing sets it, EIO is reported.
  errno = 0;
  if (std::fprintf(out_, "P6\n%d %d\n255\n", width, height) < 0) fail();
  const auto w = static_cast<std::size_t>(width);
  row_.resize(w);
  rgb_.resize(w * 3);
  const Palette& palette = *frame.palette;
  for (int y = 0; y < frame.height; ++y) {
    enlarge_row(frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width),
                frame.width, scale_, row_.data());
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t c = palette[row_[x]];
      rgb_[x * 3] = static_cast<std::uint8_t>(c >> 16);
      rgb_[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
      rgb_[x * 3 + 2] = static_cast<std::uint8_t>(c);
    }
    for (int j = 0; j < scale_; ++j) {
      if (std::fwrite(rgb_.data(), 1, rgb_.size(), out_) != rgb_.size()) fail();
    }
  }
}

void PpmSink::finish() {
  errno = 0;
  if (std::fflush(out_) != 0 || std::ferror(out_) != 0) fail();
}

}  // namespace exporter
