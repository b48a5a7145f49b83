// Makes the desktop icon from a snapshot of the viewer: the object's part of
// the 320 x 240 screen, squared around it, averaged down to SIZE x SIZE, the
// black background made transparent. Build-time only, never installed.
//
//   make_icon SNAPSHOT.png SIZE OUT.png
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // four bytes a pixel, rows top down
};

bool read_png(const char* path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  const bool ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

bool write_png(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  const std::string partial = path + ".part";
  if (!png_image_write_to_file(&png, partial.c_str(), 0, image.rgba.data(), 0, nullptr))
    return false;
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

bool is_background(const Image& image, int x, int y) {
  const unsigned char* p = &image.rgba[static_cast<std::size_t>(y * image.width + x) * 4];
  return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "make_icon: usage: make_icon SNAPSHOT.png SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  Image shot;
  if (size < 16 || size > 1024 || !read_png(argv[1], shot)) {
    std::fprintf(stderr, "make_icon: cannot read '%s' or bad size '%s'\n", argv[1], argv[2]);
    return 1;
  }

  int left = shot.width, right = -1, top = shot.height, bottom = -1;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (is_background(shot, x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) {
    std::fprintf(stderr, "make_icon: '%s' shows nothing but background\n", argv[1]);
    return 1;
  }

  // A square around the object with a margin of a twentieth of its side.
  const int side = std::max(right - left + 1, bottom - top + 1) * 21 / 20 + 2;
  const double x0 = (left + right + 1) / 2.0 - side / 2.0;
  const double y0 = (top + bottom + 1) / 2.0 - side / 2.0;

  // Each icon pixel averages the screen pixels its square covers, sampled on
  // a 4 x 4 grid: colours over the object's pixels only, so that its edge
  // fades into transparency rather than into black.
  Image icon;
  icon.width = icon.height = size;
  icon.rgba.assign(static_cast<std::size_t>(size * size) * 4, 0);
  constexpr int kSamples = 4;
  for (int iy = 0; iy < size; ++iy) {
    for (int ix = 0; ix < size; ++ix) {
      int covered = 0;
      int sum[3] = {0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int x = static_cast<int>(x0 + (ix + (sx + 0.5) / kSamples) * side / size);
          const int y = static_cast<int>(y0 + (iy + (sy + 0.5) / kSamples) * side / size);
          if (x < 0 || y < 0 || x >= shot.width || y >= shot.height || is_background(shot, x, y))
            continue;
          const unsigned char* p = &shot.rgba[static_cast<std::size_t>(y * shot.width + x) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
          ++covered;
        }
      }
      if (covered == 0) continue;
      unsigned char* out = &icon.rgba[static_cast<std::size_t>(iy * size + ix) * 4];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(sum[c] / covered);
      out[3] = static_cast<unsigned char>(covered * 255 / (kSamples * kSamples));
    }
  }
  if (!write_png(argv[3], icon)) {
    std::fprintf(stderr, "make_icon: cannot write '%s': %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  return 0;
}
