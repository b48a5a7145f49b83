// The PNG writer: what it writes reads back pixel for pixel, and a file that
// cannot be written is reported by path and reason, with nothing left over.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

// Writes small pictures with png::write, then judges them by reading the file back with libpng or
// by checking that no file appeared. The temporary names carry the process id, so test programs
// running at once do not share a file. A refused write must return false, give the reason in err
// along with the path if there is one, and leave nothing at that path.
std::string TempPath(const char* tag) {
  return ::testing::TempDir() + "kal_png_" + tag + "_" + std::to_string(::getpid()) + ".png";
}

bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

TEST(PngWrite, ReadsBackAsEightBitRgb) {
  const int width = 3;
  const int height = 2;
  // Two rows of three, first row first; 0x123456 has three different channels, so swapped ones
  // would show.
  const std::uint32_t pixels[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF};
  const std::string path = TempPath("roundtrip");
  std::string err;
  ASSERT_TRUE(png::write(path.c_str(), pixels, width, height, err)) << err;

  png_image image;
  // libpng's simplified reader expects the struct zeroed and the version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
  // Set before PNG_IMAGE_SIZE, which works from the format: 3 * 2 pixels of three bytes make 18.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr), 0) << image.message;
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bytes[i * 3], (pixels[i] >> 16) & 0xFF);
    EXPECT_EQ(bytes[i * 3 + 1], (pixels[i] >> 8) & 0xFF);
    EXPECT_EQ(bytes[i * 3 + 2], pixels[i] & 0xFF);
  }
  std::remove(path.c_str());
}

TEST(PngWrite, RefusesWhatCannotBeWritten) {
  const std::uint32_t pixel = 0;
  const std::string missing_dir = ::testing::TempDir() + "no_such_dir_kal/shot.png";
  const std::string fine = TempPath("refused");
  struct Case {
    const char* name;
    const char* path;
    const std::uint32_t* rgb;
    int width, height;
    const char* says;
  };
  const Case cases[] = {
      {"missing_directory", missing_dir.c_str(), &pixel, 1, 1, "No such file"},
      {"empty_path", "", &pixel, 1, 1, "empty"},
      {"no_pixels", fine.c_str(), nullptr, 1, 1, "no picture"},
      {"zero_width", fine.c_str(), &pixel, 0, 1, "no picture"},
      {"negative_height", fine.c_str(), &pixel, 1, -1, "no picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_FALSE(png::write(c.path, c.rgb, c.width, c.height, err));
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // Searching for an empty string always succeeds, so the check would prove nothing for an empty
    // path.
    if (*c.path != '\0') {
      EXPECT_NE(err.find(c.path), std::string::npos) << err;
    }
    EXPECT_FALSE(Exists(c.path));
  }
}

}  // namespace
