#include "export/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "export/changed_box.h"
#include "export/lzw_shadow.h"
#include "export/output_file.h"
#include "export/scale.h"

namespace exporter {
namespace {

constexpr int kSeeThrough = 256;  // the symbol of a pixel that shows through

// The least table width that holds `entries` entries (a GIF allows 2 at
// the least).
int bits_for(int entries) {
  int bits = 1;
  while ((1 << bits) < entries) ++bits;
  return std::max(bits, 2);
}

// giflib copies the table it is given; this one only lives for the call.
class ColourTable {
 public:
  // Entry i shows palette[entries[i]]; the rest of the 2^bits are black.
  ColourTable(const Palette& palette, const std::vector<std::uint8_t>& entries, int bits)
      : map_(GifMakeMapObject(1 << bits, nullptr)) {
    if (map_ == nullptr) throw Failure("not enough memory for a colour table");
    for (int i = 0; i < (1 << bits); ++i) {
      const auto at = static_cast<std::size_t>(i);
      const std::uint32_t rgb = at < entries.size() ? palette[entries[at]] : 0;
      GifColorType& c = map_->Colors[i];
      c.Red = static_cast<GifByteType>(rgb >> 16);
      c.Green = static_cast<GifByteType>(rgb >> 8);
      c.Blue = static_cast<GifByteType>(rgb);
    }
  }
  ~ColourTable() { GifFreeMapObject(map_); }
  ColourTable(const ColourTable&) = delete;
  ColourTable& operator=(const ColourTable&) = delete;
  ColorMapObject* get() const { return map_; }

 private:
  ColorMapObject* map_;
};

// How one picture numbers its pixels: the table entry of each colour and of
// the pixel that shows through, and the width of its first codes.
struct Numbering {
  std::uint8_t entry[257] = {};
  int code_bits = 8;
};

}  // namespace

int gif_delay(long index, double fps) {
  const auto at = [fps](long i) { return std::llround(100.0 * static_cast<double>(i) / fps); };
  return static_cast<int>(at(index + 1) - at(index));
}

struct GifSink::Encoder {
  Encoder(const std::string& path, GifSettings s) : file(path), settings(s) {
    // The global table is the palette, entry i showing index i.
    for (int p = 0; p < 256; ++p) entries.push_back(static_cast<std::uint8_t>(p));
  }

  // One way to write a picture: its symbols, the codes they take, and the
  // table that numbers them most cheaply.
  struct Way {
    std::vector<std::uint16_t> symbols;  // the box, enlarged
    bool through = false;                // some pixel shows through
    bool own = false;                    // a table of its own, not the global one
    std::vector<std::uint8_t> own_entries;
    Numbering numbering;
    std::uint64_t bits = 0;  // the estimate it was chosen by
  };

  OutputFile file;
  GifSettings settings;
  std::vector<std::uint8_t> entries;

  GifFileType* gif = nullptr;
  int write_error = 0;  // errno of the first failed write
  int width = 0;        // of the frames, before enlargement
  int height = 0;
  long frames = 0;
  Palette global{};
  Palette previous_palette{};
  std::vector<std::uint8_t> previous;
  Way ways[2];
  std::vector<std::uint8_t> row;
  LzwShadow shadow;

  static int write_bytes(GifFileType* gif_file, const GifByteType* bytes, int n) {
    auto* self = static_cast<Encoder*>(gif_file->UserData);
    const std::size_t count = static_cast<std::size_t>(n);
    const std::size_t written = std::fwrite(bytes, 1, count, self->file.stream());
    if (written != count && self->write_error == 0) self->write_error = errno != 0 ? errno : EIO;
    return static_cast<int>(written);
  }

  [[noreturn]] void fail(int gif_error) {
    if (write_error != 0) fail_write(file.path(), write_error);
    const char* why = GifErrorString(gif_error);
    throw Failure("cannot write '" + file.path() + "': " + (why != nullptr ? why : "GIF error"));
  }

  void check(int result) {
    if (result == GIF_ERROR) fail(gif->Error);
  }

  void open(const Frame& frame) {
    width = frame.width;
    height = frame.height;
    global = *frame.palette;
    int error = 0;
    gif = EGifOpen(this, write_bytes, &error);
    if (gif == nullptr) fail(error);
    // The loop and the delays are GIF89a extensions.
    EGifSetGifVersion(gif, true);
    const ColourTable table(global, entries, bits_for(static_cast<int>(entries.size())));
    check(
        EGifPutScreenDesc(gif, width * settings.scale, height * settings.scale, 8, 0, table.get()));
    // The application extension browsers read as "loop for ever".
    static const GifByteType kLoopName[] = "NETSCAPE2.0";
    static const GifByteType kForever[] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif, 11, kLoopName));
    check(EGifPutExtensionBlock(gif, 3, kForever));
    check(EGifPutExtensionTrailer(gif));
    previous.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(settings.scale));
  }

  // The global table's numbering for a picture that needs `needed` (and an
  // entry to show through when `through`: the lowest that no colour of the
  // picture needs); false when every entry is needed.
  static bool global_numbering(const std::bitset<256>& needed, bool through, Numbering& n) {
    int highest = 0;
    for (int p = 0; p < 256; ++p) {
      if (!needed[static_cast<std::size_t>(p)]) continue;
      n.entry[p] = static_cast<std::uint8_t>(p);
      highest = p;
    }
    if (through) {
      int t = 0;
      while (t < 256 && needed[static_cast<std::size_t>(t)]) ++t;
      if (t == 256) return false;
      n.entry[kSeeThrough] = static_cast<std::uint8_t>(t);
      highest = std::max(highest, t);
    }
    n.code_bits = bits_for(highest + 1);
    return true;
  }

  // The symbols of the box: with `see_through`, a pixel that stays as it
  // was shows through where its colour is not needed anyway, and where it
  // is, unless only its colour continues the string being matched; without,
  // every pixel is its colour.
  void write_symbols(const Frame& frame, const Box& box, bool whole, bool see_through,
                     const std::bitset<256>& needed, int code_bits, Way& way) {
    const auto w = static_cast<std::size_t>(width);
    const int k = settings.scale;
    const auto out_w = static_cast<std::size_t>((box.right - box.left + 1) * k);
    way.symbols.resize(out_w * static_cast<std::size_t>((box.bottom - box.top + 1) * k));
    shadow.begin(code_bits);
    std::uint16_t* out = way.symbols.data();
    const int through_allowed = see_through && !whole ? 1 : 0;
    bool need[256];
    for (std::size_t p = 0; p < 256; ++p) need[p] = needed[p];
    for (int y = box.top; y <= box.bottom; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(box.left);
      const std::uint8_t* now = frame.pixels + at;
      const std::uint8_t* before = previous.data() + at;
      for (int j = 0; j < k; ++j) {
        for (int source = 0; source <= box.right - box.left; ++source) {
          const std::uint8_t p = now[source];
          const bool same = through_allowed != 0 && p == before[source];
          const bool either = same && need[p];
          const int fixed = same && !either ? kSeeThrough : p;
          for (int r = 0; r < k; ++r) {
            int s = fixed;
            LzwShadow::Step step = shadow.look(s);
            if (either) {
              const LzwShadow::Step by_through = shadow.look(kSeeThrough);
              if (!shadow.continues(step) || shadow.continues(by_through)) {
                s = kSeeThrough;
                step = by_through;
              }
            }
            shadow.take(s, step);
            *out++ = static_cast<std::uint16_t>(s);
          }
        }
      }
    }
  }

  // Works out `way` for a picture of the colours `needed` (and one entry to
  // show through with `see_through`): its symbols, then the cheaper table.
  void plan_way(const Frame& frame, const Box& box, bool whole, bool see_through,
                const std::bitset<256>& needed, Way& way) {
    way.through = see_through;
    Numbering by_global;
    const bool global_serves =
        *frame.palette == global && global_numbering(needed, see_through, by_global);
    // A table of the picture's own: its colours in the palette's order,
    // then the entry that shows through.
    Numbering by_own;
    way.own_entries.clear();
    for (int p = 0; p < 256; ++p) {
      if (!needed[static_cast<std::size_t>(p)]) continue;
      by_own.entry[p] = static_cast<std::uint8_t>(way.own_entries.size());
      way.own_entries.push_back(static_cast<std::uint8_t>(p));
    }
    if (see_through) {
      by_own.entry[kSeeThrough] = static_cast<std::uint8_t>(way.own_entries.size());
      way.own_entries.push_back(way.own_entries.empty() ? 0 : way.own_entries.front());
    }
    by_own.code_bits = bits_for(static_cast<int>(way.own_entries.size()));

    write_symbols(frame, box, whole, see_through, needed,
                  global_serves ? by_global.code_bits : by_own.code_bits, way);
    // The strings are the same under either table, unless the string
    // table filled up and was cleared: then the global table is kept.
    const std::uint64_t own_bits =
        lzw_bits(shadow.codes(), by_own.code_bits) + 24u * (1u << by_own.code_bits);
    const std::uint64_t global_bits = lzw_bits(shadow.codes(), by_global.code_bits);
    way.own = !global_serves || (!shadow.cleared() && own_bits < global_bits);
    way.numbering = way.own ? by_own : by_global;
    way.bits = way.own ? own_bits : global_bits;
  }

  void put(const Frame& frame) {
    // A palette that changed changes every pixel's colour: the whole screen
    // again, through a table of its own.
    const bool whole = frames == 0 || *frame.palette != previous_palette;
    Box box{0, 0, width - 1, height - 1};
    if (!whole) {
      box = changed_box(previous.data(), frame.pixels, width, height);
      // The same picture again still takes its place in time: one pixel.
      if (box.empty()) box = Box{0, 0, 0, 0};
    }
    const auto w = static_cast<std::size_t>(width);
    const int k = settings.scale;
    const int box_w = box.right - box.left + 1;
    const int box_h = box.bottom - box.top + 1;

    // The colours of the pixels that change, and of all the box.
    bool changing_seen[256] = {};
    bool all_seen[256] = {};
    bool any_same = false;
    // Runs of equal pixels along the rows, written as they are and with the
    // pixels that stay shown through: what the codes roughly follow.
    std::uint64_t runs_as_is = 0;
    std::uint64_t runs_through = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
      const std::uint8_t* now = frame.pixels + static_cast<std::size_t>(y) * w;
      const std::uint8_t* before = previous.data() + static_cast<std::size_t>(y) * w;
      int last_as_is = -1;
      int last_through = -1;
      for (int x = box.left; x <= box.right; ++x) {
        const std::uint8_t p = now[x];
        all_seen[p] = true;
        const bool same = !whole && p == before[x];
        if (same) {
          any_same = true;
        } else {
          changing_seen[p] = true;
        }
        const int through = same ? kSeeThrough : p;
        runs_as_is += p != last_as_is ? 1 : 0;
        runs_through += through != last_through ? 1 : 0;
        last_as_is = p;
        last_through = through;
      }
    }
    std::bitset<256> changing;
    std::bitset<256> all;
    for (std::size_t p = 0; p < 256; ++p) {
      changing[p] = changing_seen[p];
      all[p] = all_seen[p];
    }
    // Showing the pixels that stay through mostly makes the picture
    // smaller; but where they are flat areas cut by ragged edges of change,
    // the box written as it is can take far fewer codes. Where its runs say
    // it may, both are tried.
    plan_way(frame, box, whole, any_same, changing, ways[0]);
    const Way* way = &ways[0];
    if (any_same && runs_as_is < runs_through) {
      plan_way(frame, box, whole, false, all, ways[1]);
      if (ways[1].bits < ways[0].bits) way = &ways[1];
    }
    const Numbering& numbering = way->numbering;

    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = gif_delay(frames, settings.fps);
    control.TransparentColor = way->through ? numbering.entry[kSeeThrough] : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));

    if (way->own) {
      const ColourTable table(*frame.palette, way->own_entries, numbering.code_bits);
      check(EGifPutImageDesc(gif, box.left * k, box.top * k, box_w * k, box_h * k, false,
                             table.get()));
    } else {
      // giflib takes a picture's code width from the table it is shown
      // through, when EGifPutImageDesc sets up its compression. A picture
      // that needs fewer entries than the global table has may start with
      // narrower codes: the table says so for the length of that call.
      // A picture without a table of its own drops the last one's without
      // freeing it: freed here.
      if (gif->Image.ColorMap != nullptr) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
      }
      const int table_bits = gif->SColorMap->BitsPerPixel;
      gif->SColorMap->BitsPerPixel = numbering.code_bits;
      const int result =
          EGifPutImageDesc(gif, box.left * k, box.top * k, box_w * k, box_h * k, false, nullptr);
      gif->SColorMap->BitsPerPixel = table_bits;
      check(result);
    }
    const auto out_w = static_cast<std::size_t>(box_w * k);
    const std::uint16_t* in = way->symbols.data();
    for (int y = 0; y < box_h * k; ++y) {
      for (std::size_t x = 0; x < out_w; ++x) row[x] = numbering.entry[*in++];
      check(EGifPutLine(gif, row.data(), static_cast<int>(out_w)));
    }

    std::memcpy(previous.data(), frame.pixels, previous.size());
    previous_palette = *frame.palette;
    ++frames;
  }

  // Writes the trailer and lets giflib go; safe to call twice.
  int close() {
    if (gif == nullptr) return GIF_OK;
    int error = 0;
    const int result = EGifCloseFile(gif, &error);
    gif = nullptr;
    return result == GIF_ERROR ? error : GIF_OK;
  }
};

GifSink::GifSink(const std::string& path, GifSettings settings)
    : encoder_(std::make_unique<Encoder>(path, settings)) {}

GifSink::~GifSink() {
  if (encoder_ != nullptr) encoder_->close();
}

void GifSink::add(const Frame& frame) {
  Encoder& e = *encoder_;
  if (e.gif == nullptr) {
    e.open(frame);
  } else if (frame.width != e.width || frame.height != e.height) {
    throw Failure("cannot write '" + e.file.path() + "': the frames change size");
  }
  e.put(frame);
}

void GifSink::finish() {
  Encoder& e = *encoder_;
  if (e.gif == nullptr) throw Failure("cannot write '" + e.file.path() + "': no frames");
  const int error = e.close();
  if (error != GIF_OK) e.fail(error);
  e.file.commit();
}

}  // namespace exporter
