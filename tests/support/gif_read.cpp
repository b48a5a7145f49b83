/*
 * Decodes a GIF with giflib and replays it on one canvas. ReadGif loads the whole file, then for
 * each image picks a colour map, draws the pixels that are not transparent, stores a copy of the
 * canvas and applies the frame's disposal. The canvas carries over from frame to frame, so their
 * order matters. A failure to open or decode returns before the caller's result is touched.
 */
#include "support/gif_read.h"

#include <gif_lib.h>

#include <cstring>

namespace kaltest {
namespace {

constexpr std::uint32_t kUncovered = 0xFF000000u;

// No map gives an empty list, so an index looked up in it later counts as uncovered.
std::vector<std::uint32_t> Colours(const ColorMapObject* map) {
  std::vector<std::uint32_t> out;
  if (map == nullptr) return out;
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType& c = map->Colors[i];
    out.push_back(static_cast<std::uint32_t>(c.Red) << 16 |
                  static_cast<std::uint32_t>(c.Green) << 8 | c.Blue);
  }
  return out;
}

// giflib keeps an extension's sub-blocks as separate entries, so the name and its data are
// neighbours. The data 1, 0, 0 is the sub-block id followed by a 16-bit loop count of zero.
bool LoopsForever(const SavedImage& image) {
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& name = image.ExtensionBlocks[i];
    const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
    if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
        std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
        data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadGif(const std::string& path, DecodedGif& gif, std::string& err) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (file == nullptr) {
    err = GifErrorString(error);
    return false;
  }
  if (DGifSlurp(file) == GIF_ERROR) {
    // The reason has to be read before the close, which frees file.
    err = GifErrorString(file->Error);
    DGifCloseFile(file, &error);
    return false;
  }
  gif = DecodedGif{};
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  gif.global_map = Colours(file->SColorMap);
  Picture canvas;
  canvas.width = gif.width;
  canvas.height = gif.height;
  canvas.rgb.assign(static_cast<std::size_t>(gif.width) * gif.height, kUncovered);
  for (int n = 0; n < file->ImageCount; ++n) {
    const SavedImage& image = file->SavedImages[n];
    if (LoopsForever(image)) gif.loops_forever = true;
    GifFrameInfo info;
    info.left = image.ImageDesc.Left;
    info.top = image.ImageDesc.Top;
    info.width = image.ImageDesc.Width;
    info.height = image.ImageDesc.Height;
    info.local_map = image.ImageDesc.ColorMap != nullptr;
    GraphicsControlBlock control;
    // Without a control block transparent stays -1, which no pixel index equals, so no pixel is
    // skipped as transparent.
    if (DGifSavedExtensionToGCB(file, n, &control) == GIF_OK) {
      info.disposal = control.DisposalMode;
      info.delay = control.DelayTime;
      info.transparent = control.TransparentColor;
    }
    const std::vector<std::uint32_t> map =
        Colours(info.local_map ? image.ImageDesc.ColorMap : file->SColorMap);
    const Picture before = canvas;
    for (int y = 0; y < info.height; ++y) {
      for (int x = 0; x < info.width; ++x) {
        const int index = image.RasterBits[static_cast<std::size_t>(y) * info.width + x];
        if (index == info.transparent) continue;
        const int cx = info.left + x;
        const int cy = info.top + y;
        // Parts beyond the right or bottom edge are dropped; without this check a column past the
        // width would land in the next row.
        if (cx >= canvas.width || cy >= canvas.height) continue;
        canvas.rgb[static_cast<std::size_t>(cy) * canvas.width + cx] =
            index < static_cast<int>(map.size()) ? map[index] : kUncovered;
      }
    }
    gif.info.push_back(info);
    // Stored before the disposal, so the picture still shows this frame.
    gif.frames.push_back(canvas);
    // What the next frame is drawn over.
    if (info.disposal == DISPOSE_PREVIOUS) {
      canvas = before;
    } else if (info.disposal == DISPOSE_BACKGROUND) {
      // Clears just the frame's own rectangle, cut to the canvas: with left 2 and width 3, columns
      // 2 to 4.
      for (int y = info.top; y < info.top + info.height && y < canvas.height; ++y) {
        for (int x = info.left; x < info.left + info.width && x < canvas.width; ++x) {
          canvas.rgb[static_cast<std::size_t>(y) * canvas.width + x] = kUncovered;
        }
      }
    }
  }
  DGifCloseFile(file, &error);
  return true;
}

}  // namespace kaltest
