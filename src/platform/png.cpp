// PNG files through libpng's simplified writer, which reports errors in the
// image's message rather than by longjmp across C++ frames.
#include "platform/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/quote.h"

namespace png {

// The picture is checked and repacked before the file is opened, so a refused call leaves an
// existing file at path untouched; err is set only when false is returned.
bool write(const char* path, const std::uint32_t* rgb, int width, int height, std::string& err) {
  if (path == nullptr || *path == '\0') {
    err = "the PNG file's path is empty";
    return false;
  }
  // Escaped for messages only: fopen and remove take the raw path.
  const std::string where = "'" + quote::shown(path) + "'";
  if (rgb == nullptr || width <= 0 || height <= 0) {
    err = "cannot write " + where + ": no picture to write";
    return false;
  }
  // Widened before multiplying, so a large picture's product does not overflow int.
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> bytes(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    // 0x00123456 becomes the bytes 0x12, 0x34, 0x56; the top byte is dropped.
    bytes[i * 3] = static_cast<std::uint8_t>(rgb[i] >> 16);
    bytes[i * 3 + 1] = static_cast<std::uint8_t>(rgb[i] >> 8);
    bytes[i * 3 + 2] = static_cast<std::uint8_t>(rgb[i]);
  }

  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    err = "cannot write " + where + ": " + std::strerror(errno);
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng the rows are packed without padding.
  const bool encoded = png_image_write_to_stdio(&image, f, 0, bytes.data(), 0, nullptr) != 0;
  const std::string message = image.message;
  png_image_free(&image);
  // Closed even after a failed encode; buffered bytes may only be written here, so a full disk can
  // first show now.
  const bool closed = std::fclose(f) == 0;
  if (!encoded || !closed) {
    err = "cannot write " + where + ": " + (!encoded ? message : std::string(std::strerror(errno)));
    // No half-written picture is left behind.
    std::remove(path);
    return false;
  }
  return true;
}

}  // namespace png
