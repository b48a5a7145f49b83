#include "export/png_sequence.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "export/scale.h"

namespace exporter {

void write_palette_png(std::FILE* file, const std::string& path, const Frame& frame, int scale) {
  const auto k = static_cast<std::size_t>(scale);
  const auto w = static_cast<std::size_t>(frame.width);
  const auto h = static_cast<std::size_t>(frame.height);
  std::vector<std::uint8_t> indices(w * k * h * k);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* first = indices.data() + y * k * w * k;
    enlarge_row(frame.pixels + y * w, frame.width, scale, first);
    for (std::size_t j = 1; j < k; ++j) std::memcpy(first + j * w * k, first, w * k);
  }
  std::uint8_t colourmap[256 * 3];
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint32_t c = (*frame.palette)[i];
    colourmap[i * 3] = static_cast<std::uint8_t>(c >> 16);
    colourmap[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
    colourmap[i * 3 + 2] = static_cast<std::uint8_t>(c);
  }

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w * k);
  image.height = static_cast<png_uint_32>(h * k);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  // The simplified writer reports a failure in the image's message rather
  // than by a long jump across these frames.
  const bool written = png_image_write_to_stdio(&image, file, 0, indices.data(), 0, colourmap) != 0;
  const std::string message = image.message;
  png_image_free(&image);
  if (!written) throw Failure("cannot write '" + path + "': " + message);
}

PngSink::PngSink(std::string name, std::optional<NamePattern> pattern, long first_number, int scale)
    : name_(std::move(name)),
      pattern_(std::move(pattern)),
      next_number_(first_number),
      scale_(scale) {}

void PngSink::add(const Frame& frame) {
  if (!pattern_.has_value() && !files_.empty()) return;
  const std::string path = pattern_.has_value() ? pattern_->name(next_number_) : name_;
  ++next_number_;
  auto file = std::make_unique<OutputFile>(path);
  write_palette_png(file->stream(), path, frame, scale_);
  file->close();
  files_.push_back(std::move(file));
}

namespace {

// A second name for the file at `path` beside it, under which it is kept
// while the sequence is put in place; empty when there is no file there or
// it cannot be kept so.
std::string keep_earlier(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int n = 0; n < 100; ++n) {
    const std::string kept = dir + "." + base + ".earlier" + std::to_string(n);
    if (::link(path.c_str(), kept.c_str()) == 0) return kept;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

void PngSink::finish() {
  if (files_.empty()) throw Failure("cannot write '" + name_ + "': no frames");
  // Every file whole first, and no name taken by a folder, before any is
  // put in place.
  for (auto& file : files_) file->close();
  for (auto& file : files_) {
    struct stat st {};
    if (::stat(file->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      fail_write(file->path(), EISDIR);
  }
  // Should a rename still fail, those before it are undone: the files of
  // this export removed, any earlier file of the same name given back.
  struct Placed {
    std::string path;
    std::string earlier;
  };
  std::vector<Placed> placed;
  try {
    for (auto& file : files_) {
      Placed p{file->path(), keep_earlier(file->path())};
      try {
        file->commit();
      } catch (...) {
        if (!p.earlier.empty()) ::unlink(p.earlier.c_str());
        throw;
      }
      placed.push_back(std::move(p));
    }
  } catch (...) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      if (it->earlier.empty()) {
        ::unlink(it->path.c_str());
      } else {
        std::rename(it->earlier.c_str(), it->path.c_str());
      }
    }
    throw;
  }
  for (const Placed& p : placed) {
    if (!p.earlier.empty()) ::unlink(p.earlier.c_str());
  }
  files_.clear();
}

}  // namespace exporter
