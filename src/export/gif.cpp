#include "export/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "export/changed_box.h"
#include "export/lzw.h"
#include "export/output_file.h"
#include "export/scale.h"

namespace exporter {
namespace {

constexpr int kSeeThrough = 256;  // the symbol of a pixel that shows through

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The high bit of each byte of x that is 0.
inline std::uint64_t zero_bytes(std::uint64_t x) {
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
  return ~(((x & kLow) + kLow) | x | kLow);
}

// How many bytes of a mask of high bits have theirs set (without the
// processor's own count, which a plain x86-64 build lacks).
inline unsigned high_bits_set(std::uint64_t mask) {
  return static_cast<unsigned>(((mask >> 7) * 0x0101010101010101u) >> 56);
}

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
  Encoder(const std::string& path, GifSettings s) : file(path), settings(s) {}

  // One way to write a picture: its strings, the table that numbers them
  // most cheaply, and its data blocks under that numbering.
  struct Way {
    LzwCoder coder;
    bool through = false;  // some pixel shows through
    bool need[256] = {};   // the colours it needs
    bool global_serves = false;
    Numbering by_global;
    Numbering by_own;  // the coder's symbols
    bool own = false;  // a table of its own, not the global one
    std::vector<std::uint8_t> own_entries;
    Numbering numbering;
    std::uint64_t bits = 0;  // the estimate it was chosen by
  };

  OutputFile file;
  GifSettings settings;
  // The global table: the palette's 256 colours, the first frame's most
  // used first, so that a picture of those few colours numbers them with
  // narrow codes without a table of its own; entries[i] is the palette
  // index entry i shows, position[p] the entry of palette index p.
  std::vector<std::uint8_t> entries;
  std::uint8_t position[256] = {};

  GifFileType* gif = nullptr;
  int write_error = 0;  // errno of the first failed write
  int width = 0;        // of the frames, before enlargement
  int height = 0;
  long frames = 0;
  Palette global{};
  Palette previous_palette{};
  std::vector<std::uint8_t> previous;

  // What coding one picture needs of its own: each thread that codes
  // pictures has one.
  struct Scratch {
    Way ways[2];
    std::vector<std::uint16_t> first_row;  // the symbols of one row of a box, enlarged
    std::vector<std::uint16_t> second_row;
  };
  Scratch scratch;

  // One picture, coded: all that writing it takes.
  struct Picture {
    Box box;
    bool through = false;
    int transparent = NO_TRANSPARENT_COLOR;
    bool own = false;
    std::vector<std::uint8_t> own_entries;
    Palette palette{};
    int code_bits = 8;
    int delay = 0;
    std::vector<std::uint8_t> data;  // its data blocks
  };
  Picture picture;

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
    std::uint32_t count[256] = {};
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < pixels; ++i) ++count[frame.pixels[i]];
    entries.resize(256);
    for (int p = 0; p < 256; ++p)
      entries[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(p);
    std::stable_sort(entries.begin(), entries.end(),
                     [&count](std::uint8_t a, std::uint8_t b) { return count[a] > count[b]; });
    for (int i = 0; i < 256; ++i)
      position[entries[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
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
  }

  // The global table's numbering for a picture that needs `needed` (and an
  // entry to show through when `through`: the lowest that no colour of the
  // picture needs); false when every entry is needed.
  bool global_numbering(const std::bitset<256>& needed, bool through, Numbering& n) const {
    int highest = 0;
    for (int p = 0; p < 256; ++p) {
      if (!needed[static_cast<std::size_t>(p)]) continue;
      n.entry[p] = position[p];
      highest = std::max(highest, static_cast<int>(position[p]));
    }
    if (through) {
      int t = 0;
      while (t < 256 && needed[entries[static_cast<std::size_t>(t)]]) ++t;
      if (t == 256) return false;
      n.entry[kSeeThrough] = static_cast<std::uint8_t>(t);
      highest = std::max(highest, t);
    }
    n.code_bits = bits_for(highest + 1);
    return true;
  }

  // Sets `way` up for a picture of the colours `needed` (and one entry to
  // show through with `see_through`): its two possible tables and the
  // width the coder counts its codes in.
  void prepare_way(const Frame& frame, bool see_through, const std::bitset<256>& needed,
                   Way& way) const {
    way.through = see_through;
    way.by_global = Numbering{};
    way.global_serves =
        *frame.palette == global && global_numbering(needed, see_through, way.by_global);
    // A table of the picture's own: its colours in the palette's order,
    // then the entry that shows through. Its numbering is the coder's.
    way.by_own = Numbering{};
    way.own_entries.clear();
    for (int p = 0; p < 256; ++p) {
      way.need[p] = needed[static_cast<std::size_t>(p)];
      if (!way.need[p]) continue;
      way.by_own.entry[p] = static_cast<std::uint8_t>(way.own_entries.size());
      way.own_entries.push_back(static_cast<std::uint8_t>(p));
    }
    if (see_through) {
      way.by_own.entry[kSeeThrough] = static_cast<std::uint8_t>(way.own_entries.size());
      way.own_entries.push_back(way.own_entries.empty() ? 0 : way.own_entries.front());
    }
    way.by_own.code_bits = bits_for(static_cast<int>(way.own_entries.size()));
    way.coder.begin(way.global_serves ? way.by_global.code_bits : way.by_own.code_bits,
                    static_cast<int>(way.own_entries.size()),
                    see_through ? way.by_own.entry[kSeeThrough] : 0);
  }

  // The strings of the box under `first` and, when given, under `second`
  // (which shows nothing through) in the same pass. Under `first` with
  // pixels shown through, a pixel that stays as it was shows through where
  // its colour is not needed anyway, and where it is, it may be written
  // either way (LzwCoder::kEither).
  void code_box(const Frame& frame, const std::uint8_t* previous_pixels, const Box& box, Way& first,
                Way* second, Scratch& scratch_) const {
    std::vector<std::uint16_t>& first_row = scratch_.first_row;
    std::vector<std::uint16_t>& second_row = scratch_.second_row;
    const auto w = static_cast<std::size_t>(width);
    const auto k = static_cast<std::size_t>(settings.scale);
    const auto n = static_cast<std::size_t>(box.right - box.left + 1);
    first_row.resize(n * k);
    if (second != nullptr) second_row.resize(n * k);
    const std::uint16_t through = first.by_own.entry[kSeeThrough];
    std::uint16_t colour[256];
    std::uint16_t kept[256];  // a pixel that stays
    for (std::size_t p = 0; p < 256; ++p) {
      colour[p] = first.by_own.entry[p];
      kept[p] = !first.through  ? colour[p]
                : first.need[p] ? static_cast<std::uint16_t>(colour[p] | LzwCoder::kEither)
                                : through;
    }
    for (int y = box.top; y <= box.bottom; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(box.left);
      const std::uint8_t* now = frame.pixels + at;
      const std::uint8_t* before = previous_pixels + at;
      std::uint16_t* out = first_row.data();
      if (k == 1) {
        for (std::size_t x = 0; x < n; ++x)
          out[x] = now[x] == before[x] ? kept[now[x]] : colour[now[x]];
      } else {
        for (std::size_t x = 0; x < n; ++x) {
          const std::uint8_t p = now[x];
          std::fill_n(out + x * k, k, p == before[x] ? kept[p] : colour[p]);
        }
      }
      if (second == nullptr) {
        for (std::size_t j = 0; j < k; ++j) first.coder.code(first_row.data(), n * k);
        continue;
      }
      const std::uint8_t* as_is = second->by_own.entry;
      std::uint16_t* second_out = second_row.data();
      if (k == 1) {
        for (std::size_t x = 0; x < n; ++x) second_out[x] = as_is[now[x]];
      } else {
        for (std::size_t x = 0; x < n; ++x) std::fill_n(second_out + x * k, k, as_is[now[x]]);
      }
      for (std::size_t j = 0; j < k; ++j) {
        LzwCoder::code_two(first.coder, first_row.data(), second->coder, second_row.data(), n * k);
      }
    }
    first.coder.end();
    if (second != nullptr) second->coder.end();
  }

  // Of the two tables the cheaper. The strings are the same under either,
  // unless the string table filled up and was cleared: then the global
  // table is kept.
  static void choose_table(Way& way) {
    const std::uint64_t codes = way.coder.codes();
    const int own_code_bits = way.by_own.code_bits;
    const std::uint64_t own_bits = lzw_bits(codes, own_code_bits) + 24u * (1u << own_code_bits);
    const std::uint64_t global_bits = lzw_bits(codes, way.by_global.code_bits);
    way.own = !way.global_serves || (!way.coder.cleared() && own_bits < global_bits);
    way.numbering = way.own ? way.by_own : way.by_global;
    way.bits = way.own ? own_bits : global_bits;
  }

  // Frame `index` of the file coded into `out`, after `previous_pixels`
  // under `previous_palette_` (neither read for the first frame). Reads
  // nothing else that changes: pictures may be coded side by side.
  void code(const Frame& frame, long index, const std::uint8_t* previous_pixels,
            const Palette& previous_palette_, Scratch& scratch_, Picture& out) const {
    Way* const ways = scratch_.ways;
    // A palette that changed changes every pixel's colour: the whole screen
    // again, through a table of its own.
    const bool whole = index == 0 || *frame.palette != previous_palette_;
    Box box{0, 0, width - 1, height - 1};
    if (!whole) {
      box = changed_box(previous_pixels, frame.pixels, width, height);
      // The same picture again still takes its place in time: one pixel.
      if (box.empty()) box = Box{0, 0, 0, 0};
    }
    const auto w = static_cast<std::size_t>(width);

    // The colours of the pixels that change (seen[p]), and of those that
    // stay (seen[256 + p]).
    bool seen[512] = {};
    // Runs of equal pixels along the rows, written as they are and with the
    // pixels that stay shown through: what the codes roughly follow.
    std::uint64_t runs_as_is = 0;
    std::uint64_t runs_through = 0;
    const std::uint8_t may_stay = whole ? 0 : 1;
    for (int y = box.top; y <= box.bottom; ++y) {
      const std::uint8_t* now = frame.pixels + static_cast<std::size_t>(y) * w;
      const std::uint8_t* before = previous_pixels + static_cast<std::size_t>(y) * w;
      // Each row's first pixel starts a run either way.
      runs_as_is += 1;
      runs_through += 1;
      unsigned as_is_ends = 0;
      unsigned through_ends = 0;
      int x = box.left + 1;
      // Eight pixels at a time, each pixel a byte's high bit in the masks.
      const std::uint64_t stays = whole ? 0 : ~std::uint64_t{0};
      for (; x + 8 <= box.right + 1; x += 8) {
        const std::uint64_t here = word_at(now + x);
        const std::uint64_t left = word_at(now + x - 1);
        const std::uint64_t same = stays & zero_bytes(here ^ word_at(before + x));
        const std::uint64_t same_before = stays & zero_bytes(left ^ word_at(before + x - 1));
        const std::uint64_t differs = ~zero_bytes(here ^ left) & kHighBits;
        as_is_ends += high_bits_set(differs);
        through_ends += high_bits_set((same ^ same_before) | (differs & ~same));
      }
      for (; x <= box.right; ++x) {
        const std::uint8_t same = may_stay & static_cast<std::uint8_t>(now[x] == before[x]);
        const std::uint8_t same_before =
            may_stay & static_cast<std::uint8_t>(now[x - 1] == before[x - 1]);
        const std::uint8_t differs = static_cast<std::uint8_t>(now[x] != now[x - 1]);
        as_is_ends += differs;
        // Two pixels that stay are one run; a pixel that stays and one
        // that changes are two; two that change are as they are.
        through_ends += static_cast<std::uint8_t>((same ^ same_before) | (differs & ~same));
      }
      runs_as_is += as_is_ends;
      runs_through += through_ends;
      for (x = box.left; x <= box.right; ++x) {
        const unsigned p = now[x];
        seen[p | static_cast<unsigned>(may_stay & (p == before[x])) << 8] = true;
      }
    }
    std::bitset<256> changing;
    std::bitset<256> all;
    bool any_same = false;
    for (std::size_t p = 0; p < 256; ++p) {
      changing[p] = seen[p];
      all[p] = seen[p] || seen[256 + p];
      any_same = any_same || seen[256 + p];
    }
    // Showing the pixels that stay through mostly makes the picture
    // smaller; but where they are flat areas cut by ragged edges of change,
    // the box written as it is can take far fewer codes. Where its runs say
    // it may, both are tried.
    prepare_way(frame, any_same, changing, ways[0]);
    const Way* way = &ways[0];
    if (any_same && runs_as_is < runs_through) {
      prepare_way(frame, false, all, ways[1]);
      code_box(frame, previous_pixels, box, ways[0], &ways[1], scratch_);
      choose_table(ways[0]);
      choose_table(ways[1]);
      if (ways[1].bits < ways[0].bits) way = &ways[1];
    } else {
      code_box(frame, previous_pixels, box, ways[0], nullptr, scratch_);
      choose_table(ways[0]);
    }
    const Numbering& numbering = way->numbering;
    out.box = box;
    out.through = way->through;
    out.transparent = way->through ? numbering.entry[kSeeThrough] : NO_TRANSPARENT_COLOR;
    out.own = way->own;
    out.own_entries = way->own_entries;
    out.palette = *frame.palette;
    out.code_bits = numbering.code_bits;
    out.delay = gif_delay(index, settings.fps);
    // The coder's symbols are the own table's entries; under the global
    // table each is its colour's entry there.
    std::uint8_t entry[LzwCoder::kMaxSymbols];
    for (std::size_t i = 0; i < way->own_entries.size(); ++i) {
      entry[i] = way->own ? static_cast<std::uint8_t>(i) : numbering.entry[way->own_entries[i]];
    }
    if (way->through && !way->own)
      entry[way->own_entries.size() - 1] = numbering.entry[kSeeThrough];
    lzw_write(way->coder, numbering.code_bits, entry, out.data);
  }

  // Writes a coded picture: its control block, its descriptor, its data.
  void write(const Picture& p) {
    const Box& box = p.box;
    const int k = settings.scale;
    const int box_w = box.right - box.left + 1;
    const int box_h = box.bottom - box.top + 1;
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = p.delay;
    control.TransparentColor = p.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));

    if (p.own) {
      const ColourTable table(p.palette, p.own_entries, p.code_bits);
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
      gif->SColorMap->BitsPerPixel = p.code_bits;
      const int result =
          EGifPutImageDesc(gif, box.left * k, box.top * k, box_w * k, box_h * k, false, nullptr);
      gif->SColorMap->BitsPerPixel = table_bits;
      check(result);
    }
    for (std::size_t at = 0; at < p.data.size(); at += 1u + p.data[at]) {
      check(EGifPutCodeNext(gif, p.data[at] == 0 ? nullptr : &p.data[at]));
    }
    ++frames;
  }

  void put(const Frame& frame) {
    code(frame, frames, previous.data(), previous_palette, scratch, picture);
    write(picture);
    std::memcpy(previous.data(), frame.pixels, previous.size());
    previous_palette = *frame.palette;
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

namespace {

template <typename T>
void put_value(std::vector<std::uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

template <typename T>
void get_value(const std::uint8_t*& at, const std::uint8_t* end, T& value) {
  if (static_cast<std::size_t>(end - at) < sizeof value) throw Failure("coded frames cut short");
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
}

}  // namespace

void GifSink::begin_parts(const Frame& first) {
  Encoder& e = *encoder_;
  if (e.gif == nullptr) e.open(first);
}

void GifSink::code_part(const Frame& frame, const Frame* before, long index,
                        std::vector<std::uint8_t>& out) const {
  const Encoder& e = *encoder_;
  if (frame.width != e.width || frame.height != e.height) {
    throw Failure("cannot write '" + e.file.path() + "': the frames change size");
  }
  static thread_local Encoder::Scratch scratch;
  Encoder::Picture p;
  // Before the first frame, as before add's: black, never read as such.
  static const Palette kNone{};
  static thread_local std::vector<std::uint8_t> none;
  if (before == nullptr) none.assign(e.previous.size(), 0);
  e.code(frame, index, before != nullptr ? before->pixels : none.data(),
         before != nullptr ? *before->palette : kNone, scratch, p);
  put_value(out, p.box);
  put_value(out, p.through);
  put_value(out, p.transparent);
  put_value(out, p.own);
  put_value(out, p.code_bits);
  put_value(out, p.delay);
  put_value(out, p.own_entries.size());
  out.insert(out.end(), p.own_entries.begin(), p.own_entries.end());
  if (p.own) put_value(out, p.palette);
  put_value(out, p.data.size());
  out.insert(out.end(), p.data.begin(), p.data.end());
}

void GifSink::add_coded(const std::uint8_t* bytes, std::size_t n) {
  Encoder& e = *encoder_;
  const std::uint8_t* at = bytes;
  const std::uint8_t* const end = bytes + n;
  Encoder::Picture& p = e.picture;
  while (at < end) {
    get_value(at, end, p.box);
    get_value(at, end, p.through);
    get_value(at, end, p.transparent);
    get_value(at, end, p.own);
    get_value(at, end, p.code_bits);
    get_value(at, end, p.delay);
    std::size_t size = 0;
    get_value(at, end, size);
    if (size > LzwCoder::kMaxSymbols || static_cast<std::size_t>(end - at) < size)
      throw Failure("coded frames cut short");
    p.own_entries.assign(at, at + size);
    at += size;
    if (p.own) get_value(at, end, p.palette);
    get_value(at, end, size);
    if (static_cast<std::size_t>(end - at) < size) throw Failure("coded frames cut short");
    p.data.assign(at, at + size);
    at += size;
    e.write(p);
  }
}

void GifSink::finish() {
  Encoder& e = *encoder_;
  if (e.gif == nullptr) throw Failure("cannot write '" + e.file.path() + "': no frames");
  const int error = e.close();
  if (error != GIF_OK) e.fail(error);
  e.file.commit();
}

}  // namespace exporter
