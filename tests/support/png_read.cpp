/*
 * Decodes a PNG file into a Picture through libpng's simplified API, leaving the caller's picture
 * untouched unless the whole read succeeds.
 */
#include "support/png_read.h"

#include <png.h>

#include <cstring>

namespace kaltest {

bool ReadPng(const std::string& path, Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  // Drops the alpha byte, so 0xFF102030 becomes 0x00102030 and pixels compare by colour alone.
  for (auto& p : pixels) p &= 0x00FFFFFFu;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(pixels);
  return true;
}

}  // namespace kaltest
