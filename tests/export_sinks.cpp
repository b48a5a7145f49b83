// The exporter's sinks on small made-up frames: what each writes decodes back
// to the frames it was given, the GIF stores only what changed and shows it
// with the right disposal and delays, and a failed write leaves nothing.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "export/gif.h"
#include "export/name_pattern.h"
#include "export/png_sequence.h"
#include "export/ppm.h"
#include "support/gif_read.h"
#include "support/kal_process.h"

namespace {

using exporter::Frame;
using exporter::Palette;

constexpr int kW = 16;
constexpr int kH = 12;

Palette MakePalette(std::uint32_t seed) {
  Palette p{};
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = static_cast<std::uint32_t>((i * 0x010203u + seed * 0x1F3D5Bu) & 0xFFFFFFu);
  }
  return p;
}

// A run of frames with what a spin has: a first picture, a small change, the
// same picture again, two changes far apart (a box mostly of pixels that
// stay), a palette change (a fade), and the palette back.
struct Clip {
  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<Palette> palettes;
  Frame frame(std::size_t i) const { return Frame{pixels[i].data(), kW, kH, &palettes[i]}; }
};

Clip MakeClip() {
  Clip clip;
  std::vector<std::uint8_t> first(kW * kH);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const Palette a = MakePalette(1);
  const Palette b = MakePalette(2);
  std::vector<std::uint8_t> second = first;
  // A 3 x 2 block at x 5..7, y 4..5 changes.
  for (int y = 4; y <= 5; ++y) {
    for (int x = 5; x <= 7; ++x) second[y * kW + x] = static_cast<std::uint8_t>(200 + x);
  }
  std::vector<std::uint8_t> fourth = second;
  fourth[1 * kW + 1] = 1;
  fourth[10 * kW + 14] = 2;
  clip.pixels = {first, second, second, fourth, fourth, first};
  clip.palettes = {a, a, a, a, b, a};
  return clip;
}

std::uint32_t Rgb(const Clip& clip, std::size_t frame, int x, int y, int scale) {
  const std::uint8_t index = clip.pixels[frame][(y / scale) * kW + x / scale];
  return clip.palettes[frame][index];
}

void ExpectShows(const kaltest::Picture& picture, const Clip& clip, std::size_t frame, int scale) {
  ASSERT_EQ(picture.width, kW * scale);
  ASSERT_EQ(picture.height, kH * scale);
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      wrong += picture.at(x, y) != Rgb(clip, frame, x, y, scale);
  }
  EXPECT_EQ(wrong, 0) << "frame " << frame;
}

class GifSinkScale : public ::testing::TestWithParam<int> {};

TEST_P(GifSinkScale, DecodesToTheFramesWithOnlyTheChangesStored) {
  const int k = GetParam();
  const Clip clip = MakeClip();
  const std::string dir = kaltest::MakeTempDir("gif");
  const std::string path = dir + "/clip.gif";
  {
    exporter::GifSink sink(path, exporter::GifSettings{k, 30.0});
    for (std::size_t i = 0; i < clip.pixels.size(); ++i) sink.add(clip.frame(i));
    sink.finish();
  }
  EXPECT_EQ(kaltest::FileNames(dir), std::vector<std::string>{"clip.gif"});

  kaltest::DecodedGif gif;
  std::string err;
  ASSERT_TRUE(kaltest::ReadGif(path, gif, err)) << err;
  EXPECT_TRUE(gif.loops_forever);
  ASSERT_EQ(gif.frames.size(), clip.pixels.size());
  // The global table is the palette's colours, those of the first frame
  // first (so that pictures of them take narrow codes).
  std::vector<std::uint32_t> table = gif.global_map;
  std::vector<std::uint32_t> palette(clip.palettes[0].begin(), clip.palettes[0].end());
  std::vector<bool> in_first(256, false);
  for (const std::uint8_t p : clip.pixels[0]) in_first[p] = true;
  const auto used = static_cast<std::size_t>(std::count(in_first.begin(), in_first.end(), true));
  ASSERT_EQ(table.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) {
    const auto at = std::find(palette.begin(), palette.end(), table[i]);
    ASSERT_NE(at, palette.end()) << "entry " << i;
    EXPECT_EQ(in_first[static_cast<std::size_t>(at - palette.begin())], i < used) << "entry " << i;
  }
  std::sort(table.begin(), table.end());
  std::sort(palette.begin(), palette.end());
  EXPECT_EQ(table, palette);
  for (std::size_t i = 0; i < gif.frames.size(); ++i) ExpectShows(gif.frames[i], clip, i, k);

  struct Stored {
    int left, top, width, height;
    bool shows_through;
  };
  const Stored expected[] = {
      {0, 0, kW, kH, false},  // the whole first picture
      {5, 4, 3, 2, false},    // only the block that changed
      {0, 0, 1, 1, true},     // the same picture: one pixel, to keep its time
      {1, 1, 14, 10, true},   // from one change to the other, the rest shown through
      {0, 0, kW, kH, false},  // a new palette changes every pixel's colour
      {0, 0, kW, kH, false},  // and so does the old one back
  };
  for (std::size_t i = 0; i < gif.info.size(); ++i) {
    SCOPED_TRACE(i);
    const kaltest::GifFrameInfo& f = gif.info[i];
    EXPECT_EQ(f.left, expected[i].left * k);
    EXPECT_EQ(f.top, expected[i].top * k);
    EXPECT_EQ(f.width, expected[i].width * k);
    EXPECT_EQ(f.height, expected[i].height * k);
    EXPECT_EQ(f.transparent >= 0, expected[i].shows_through);
    // Each frame is drawn over the one before: nothing may be disposed.
    EXPECT_EQ(f.disposal, DISPOSE_DO_NOT);
  }
  // The palette that differs from the global table needs a table of its own.
  EXPECT_TRUE(gif.info[4].local_map);
  // 30 frames a second in hundredths: each frame ends where 100 / 30 of its
  // number rounds to, so the delays never drift from the running time.
  std::vector<int> delays;
  for (const auto& f : gif.info) delays.push_back(f.delay);
  EXPECT_EQ(delays, (std::vector<int>{3, 4, 3, 3, 4, 3}));
}

INSTANTIATE_TEST_SUITE_P(Scales, GifSinkScale, ::testing::Values(1, 3));

// Frames of noise the size of the screen: the string table fills up and
// starts again many times in each picture, under codes from 2 to 8 bits
// wide, with pixels that stay shown through or written as they are, and
// the pictures still decode to the frames.
TEST_P(GifSinkScale, NoiseFillsTheStringTableAndStillDecodes) {
  const int k = GetParam();
  constexpr int kWide = 320;
  constexpr int kHigh = 240;
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const Palette palette = MakePalette(3);
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<std::uint8_t> p(kWide * kHigh);
  for (auto& v : p) v = static_cast<std::uint8_t>(next());  // all 256 colours
  pictures.push_back(p);
  for (auto& v : p) {
    if (next() % 2 == 0) v = static_cast<std::uint8_t>(next() % 4);  // half change
  }
  pictures.push_back(p);
  for (auto& v : p) v = static_cast<std::uint8_t>(next() % 3);  // three colours
  pictures.push_back(p);
  for (int x = 40; x < 200; ++x) p[100 * kWide + x] = static_cast<std::uint8_t>(x);
  pictures.push_back(p);

  const std::string dir = kaltest::MakeTempDir("noise");
  const std::string path = dir + "/noise.gif";
  {
    exporter::GifSink sink(path, exporter::GifSettings{k, 50.0});
    for (const auto& picture : pictures) sink.add(Frame{picture.data(), kWide, kHigh, &palette});
    sink.finish();
  }
  kaltest::DecodedGif gif;
  std::string err;
  ASSERT_TRUE(kaltest::ReadGif(path, gif, err)) << err;
  ASSERT_EQ(gif.frames.size(), pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const kaltest::Picture& got = gif.frames[i];
    ASSERT_EQ(got.width, kWide * k);
    ASSERT_EQ(got.height, kHigh * k);
    int wrong = 0;
    for (int y = 0; y < got.height; ++y) {
      for (int x = 0; x < got.width; ++x) {
        wrong += got.at(x, y) != palette[pictures[i][(y / k) * kWide + x / k]];
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << i;
  }
  std::filesystem::remove_all(dir);
}

TEST(GifDelay, AddsUpToTheRunningTime) {
  struct Case {
    double fps;
    int first;
  };
  for (const Case c :
       {Case{50, 2}, Case{100, 1}, Case{25, 4}, Case{60, 2}, Case{7, 14}, Case{0.5, 200}}) {
    SCOPED_TRACE(c.fps);
    EXPECT_EQ(exporter::gif_delay(0, c.fps), c.first);
    long total = 0;
    for (long i = 0; i < 360; ++i) {
      const int d = exporter::gif_delay(i, c.fps);
      EXPECT_GE(d, 1);
      total += d;
    }
    EXPECT_EQ(total, std::lround(36000.0 / c.fps));
  }
}

TEST(GifSink, LeavesNothingWhenNotFinishedOrNotWritable) {
  const Clip clip = MakeClip();
  const std::string dir = kaltest::MakeTempDir("gifgone");
  {
    exporter::GifSink sink(dir + "/half.gif", exporter::GifSettings{});
    sink.add(clip.frame(0));
    // Dropped half way, as when the spin fails.
  }
  EXPECT_TRUE(kaltest::FileNames(dir).empty());
  EXPECT_THROW(exporter::GifSink(dir + "/missing/x.gif", exporter::GifSettings{}),
               exporter::Failure);
  try {
    exporter::GifSink sink(dir + "/missing/x.gif", exporter::GifSettings{});
  } catch (const exporter::Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "cannot write '" + dir + "/missing/x.gif': No such file or directory");
  }
  EXPECT_TRUE(kaltest::FileNames(dir).empty());
}

// A palette PNG read back with libpng's full reader, which says how it is
// stored, not only what it shows.
struct PalettePng {
  int color_type = -1;
  int bit_depth = -1;
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> indices;
};

bool ReadPalettePng(const std::string& path, PalettePng& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.color_type = png_get_color_type(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &entries, &count) != 0) {
    for (int i = 0; i < count; ++i) {
      out.palette.push_back(static_cast<std::uint32_t>(entries[i].red) << 16 |
                            static_cast<std::uint32_t>(entries[i].green) << 8 | entries[i].blue);
    }
  }
  out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
  std::vector<png_bytep> rows(out.height);
  for (unsigned y = 0; y < out.height; ++y) rows[y] = out.indices.data() + y * out.width;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

TEST(PngSink, WritesEachFrameAsEightBitPaletteIndices) {
  const Clip clip = MakeClip();
  const std::string dir = kaltest::MakeTempDir("pngseq");
  std::string err;
  auto pattern = exporter::parse_name_pattern(dir + "/f-%03d.png", err);
  ASSERT_TRUE(pattern.has_value()) << err;
  constexpr int k = 2;
  exporter::PngSink sink(dir + "/f-%03d.png", pattern, 9, k);
  for (std::size_t i = 0; i < clip.pixels.size(); ++i) sink.add(clip.frame(i));
  // Nothing appears under its own name before the export is whole.
  for (const auto& name : kaltest::FileNames(dir)) EXPECT_EQ(name[0], '.') << name;
  sink.finish();
  EXPECT_EQ(kaltest::FileNames(dir),
            (std::vector<std::string>{"f-009.png", "f-010.png", "f-011.png", "f-012.png",
                                      "f-013.png", "f-014.png"}));
  for (std::size_t i = 0; i < clip.pixels.size(); ++i) {
    SCOPED_TRACE(i);
    PalettePng png;
    ASSERT_TRUE(ReadPalettePng(pattern->name(static_cast<long>(9 + i)), png));
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.palette,
              std::vector<std::uint32_t>(clip.palettes[i].begin(), clip.palettes[i].end()));
    ASSERT_EQ(png.width, static_cast<unsigned>(kW * k));
    ASSERT_EQ(png.height, static_cast<unsigned>(kH * k));
    int wrong = 0;
    for (int y = 0; y < kH * k; ++y) {
      for (int x = 0; x < kW * k; ++x) {
        wrong += png.indices[y * kW * k + x] != clip.pixels[i][(y / k) * kW + x / k];
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PngSink, SingleNameTakesTheFirstFrameOnly) {
  const Clip clip = MakeClip();
  const std::string dir = kaltest::MakeTempDir("pngone");
  exporter::PngSink sink(dir + "/one.png", std::nullopt, 1, 1);
  sink.add(clip.frame(1));
  sink.add(clip.frame(0));
  sink.finish();
  EXPECT_EQ(kaltest::FileNames(dir), std::vector<std::string>{"one.png"});
  PalettePng png;
  ASSERT_TRUE(ReadPalettePng(dir + "/one.png", png));
  EXPECT_EQ(png.indices, clip.pixels[1]);
}

TEST(PngSink, FailedSequenceLeavesNoFile) {
  const Clip clip = MakeClip();
  const std::string dir = kaltest::MakeTempDir("pngfail");
  std::filesystem::create_directory(dir + "/sub");
  std::string err;
  // Frame 2's file cannot be made: its directory is missing.
  const std::string name = dir + "/{frame}/f.png";
  auto pattern = exporter::parse_name_pattern(name, err);
  ASSERT_TRUE(pattern.has_value());
  std::filesystem::create_directory(dir + "/1");
  {
    exporter::PngSink sink(name, pattern, 1, 1);
    sink.add(clip.frame(0));
    EXPECT_THROW(sink.add(clip.frame(1)), exporter::Failure);
  }
  EXPECT_TRUE(kaltest::FileNames(dir + "/1").empty());
}

TEST(PpmSink, StreamsEnlargedRgbPictures) {
  const Clip clip = MakeClip();
  const std::string dir = kaltest::MakeTempDir("ppm");
  const std::string path = dir + "/stream.ppm";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  constexpr int k = 2;
  exporter::PpmSink sink(f, "the stream", k);
  sink.add(clip.frame(0));
  sink.add(clip.frame(4));
  sink.finish();
  std::fclose(f);

  const std::string bytes = kaltest::ReadFile(path);
  const std::string header = "P6\n32 24\n255\n";
  const std::size_t picture = header.size() + 32 * 24 * 3;
  ASSERT_EQ(bytes.size(), 2 * picture);
  for (std::size_t n = 0; n < 2; ++n) {
    const std::size_t frame = n == 0 ? 0 : 4;
    ASSERT_EQ(bytes.substr(n * picture, header.size()), header);
    int wrong = 0;
    for (int y = 0; y < kH * k; ++y) {
      for (int x = 0; x < kW * k; ++x) {
        const std::size_t at = n * picture + header.size() + (y * kW * k + x) * 3;
        const std::uint32_t rgb =
            static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 16 |
            static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
            static_cast<std::uint8_t>(bytes[at + 2]);
        wrong += rgb != Rgb(clip, frame, x, y, k);
      }
    }
    EXPECT_EQ(wrong, 0) << "picture " << n;
  }
}

TEST(PpmSink, ReportsAFullStream) {
  const Clip clip = MakeClip();
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  exporter::PpmSink sink(full, "standard output", 1);
  try {
    sink.add(clip.frame(0));
    sink.finish();
    ADD_FAILURE() << "a full stream was not reported";
  } catch (const exporter::Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "cannot write to standard output: No space left on device");
  }
  std::fclose(full);
}

}  // namespace
