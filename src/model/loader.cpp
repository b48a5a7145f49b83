#include "model/loader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "model/object.h"
#include "platform/pc/conio.h"

namespace {

constexpr int kCtrlZ = 0x1A;
constexpr int kNumberMin = -32768;
constexpr int kNumberMax = 32767;
// Far enough past 32767 that saturated digits are refused, far from overflow.
constexpr int kDigitsCap = 1000000;

constexpr bool IsWhite(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }

// The next byte of the file, or EOF at its end or on a failed read (then
// ferror tells which, and errno why, as after getc).
[[gnu::noinline]] int Refill(ObjectFile& f) {
  f.ahead_size = std::fread(f.ahead, 1, sizeof f.ahead, f.file);
  f.ahead_next = 0;
  if (f.ahead_size == 0) return EOF;
  return f.ahead[f.ahead_next++];
}

inline int NextByte(ObjectFile& f) {
  if (f.ahead_next == f.ahead_size) return Refill(f);
  return f.ahead[f.ahead_next++];
}

// One character as a DOS text stream delivers it: carriage returns dropped, a
// Ctrl-Z is the end of the file.
inline int ReadChar(ObjectFile& f) {
  if (f.ended) return kEndOfFile;
  int ch = NextByte(f);
  while (ch == '\r') ch = NextByte(f);
  if (ch == EOF || ch == kCtrlZ) {
    if (ch == EOF && std::ferror(f.file)) f.error = errno != 0 ? errno : EIO;
    f.ended = true;
    return kEndOfFile;
  }
  if (ch == '\n') ++f.line;
  return ch;
}

// Reads one number and checks it fits the 16-bit fields; on a problem prints
// the line and returns false.
bool ReadNumber(ObjectFile& f, const char* filename, int& value) {
  value = getnumber(f);
  if (f.error != 0) {
    con_file_message(filename, f.line, "cannot read the file: %s\n", std::strerror(f.error));
    return false;
  }
  if (value < kNumberMin || value > kNumberMax) {
    con_file_message(filename, f.numberline, "a number outside %d..%d\n", kNumberMin, kNumberMax);
    return false;
  }
  return true;
}

bool ReadCount(ObjectFile& f, const char* filename, const char* what, int& count) {
  if (!ReadNumber(f, filename, count)) return false;
  if (count < 0) {
    con_file_message(filename, f.numberline, "%s count %d is negative\n", what, count);
    return false;
  }
  return true;
}

bool ReadVertices(ObjectFile& f, const char* filename) {
  int count = 0;
  if (!ReadCount(f, filename, "vertex", count)) return false;
  if (count == 0) return true;
  Object.Vertex = new (std::nothrow) VertexTYPE[static_cast<std::size_t>(count)];
  if (Object.Vertex == nullptr) {
    con_file_message(filename, f.numberline, "not enough memory for %d vertices\n", count);
    return false;
  }
  Object.NumOfVertices = static_cast<std::int16_t>(count);
  for (int vertnum = 0; vertnum < count; ++vertnum) {
    VertexTYPE& curvert = Object.Vertex[vertnum];
    int x = 0;
    int y = 0;
    int z = 0;
    if (!ReadNumber(f, filename, x) || !ReadNumber(f, filename, y) || !ReadNumber(f, filename, z)) {
      return false;
    }
    // Whole units: every 16-bit number times 65536 fits a Fixedpoint.
    curvert.ox = x * kFixedOne;
    curvert.oy = y * kFixedOne;
    curvert.oz = z * kFixedOne;
    curvert.wx = curvert.ox;
    curvert.wy = curvert.oy;
    curvert.wz = curvert.oz;
  }
  return true;
}

// The corners of one polygon: from the object's room for them while it
// lasts, else an array of their own; nullptr when memory runs out.
VertexTYPE** TakeCorners(int corners, std::int32_t& room_used) {
  if (Object.Corners != nullptr && corners <= Object.CornersRoom - room_used) {
    VertexTYPE** const taken = Object.Corners + room_used;
    room_used += corners;
    return taken;
  }
  return new (std::nothrow) VertexTYPE*[static_cast<std::size_t>(corners)];
}

bool ReadPolygon(ObjectFile& f, const char* filename, int polynum, PolygonTYPE& curpoly,
                 std::int32_t& room_used) {
  int corners = 0;
  if (!ReadNumber(f, filename, corners)) return false;
  if (corners < 3) {
    con_file_message(filename, f.numberline, "polygon %d has %d corners, fewer than 3\n", polynum,
                     corners);
    return false;
  }
  if (corners > kMaxPolygonCorners) {
    con_file_message(filename, f.numberline, "polygon %d has %d corners, more than %d\n", polynum,
                     corners, kMaxPolygonCorners);
    return false;
  }
  curpoly.Vertex = TakeCorners(corners, room_used);
  if (curpoly.Vertex == nullptr) {
    con_file_message(filename, f.numberline, "not enough memory for the %d corners of polygon %d\n",
                     corners, polynum);
    return false;
  }
  curpoly.NumOfVertices = static_cast<std::int16_t>(corners);
  for (int corner = 0; corner < corners; ++corner) {
    int k = 0;
    if (!ReadNumber(f, filename, k)) return false;
    if (k < 0 || k >= Object.NumOfVertices) {
      if (Object.NumOfVertices == 0) {
        con_file_message(filename, f.numberline, "vertex number %d, but there are no vertices\n",
                         k);
      } else {
        con_file_message(filename, f.numberline, "vertex number %d is outside 0..%d\n", k,
                         Object.NumOfVertices - 1);
      }
      return false;
    }
    curpoly.Vertex[corner] = &Object.Vertex[k];
  }
  int colour = 0;
  if (!ReadNumber(f, filename, colour)) return false;
  curpoly.ShadingColor = static_cast<std::int16_t>(colour);
  return true;
}

bool ReadPolygons(ObjectFile& f, const char* filename) {
  int count = 0;
  if (!ReadCount(f, filename, "polygon", count)) return false;
  if (count == 0) return true;
  Object.Polygon = new (std::nothrow) PolygonTYPE[static_cast<std::size_t>(count)];
  if (Object.Polygon == nullptr) {
    con_file_message(filename, f.numberline, "not enough memory for %d polygons\n", count);
    return false;
  }
  // Counted before the corners are read, so that a refusal midway frees
  // every corner array taken so far.
  Object.NumOfPolygons = static_cast<std::int16_t>(count);
  // Room for three corners a polygon, one allocation rather than one a
  // polygon (a large object has tens of thousands); a polygon that no longer
  // fits takes an array of its own, and so does every one if the room
  // cannot be had.
  const std::int32_t room = 3 * count;
  Object.Corners = new (std::nothrow) VertexTYPE*[static_cast<std::size_t>(room)];
  if (Object.Corners != nullptr) Object.CornersRoom = room;
  std::int32_t room_used = 0;
  for (int polynum = 0; polynum < count; ++polynum) {
    if (!ReadPolygon(f, filename, polynum, Object.Polygon[polynum], room_used)) return false;
  }
  return true;
}

}  // namespace

namespace {

int NextCharSlowly(ObjectFile& f) {
  while (!f.ended) {
    int ch = ReadChar(f);
    while (IsWhite(ch)) ch = ReadChar(f);
    if (ch != '*') return ch;
    do {
      ch = ReadChar(f);
    } while (ch != '\n' && ch != kEndOfFile);
  }
  return 0;
}

// What a byte is to the reader: white space (a dropped carriage return
// skips as white space does), a comment's star or a Ctrl-Z (left to the
// slow path), or any other character.
enum class ByteKind : std::uint8_t { kOther, kWhite, kSpecial };
struct ByteKinds {
  ByteKind of[256];
};
constexpr ByteKinds MakeByteKinds() {
  ByteKinds k{};
  for (int ch = 0; ch < 256; ++ch) {
    k.of[ch] = IsWhite(ch)                 ? ByteKind::kWhite
               : ch == '*' || ch == kCtrlZ ? ByteKind::kSpecial
                                           : ByteKind::kOther;
  }
  return k;
}
constexpr ByteKinds kByteKinds = MakeByteKinds();

// The bytes already read ahead are taken here without the slow path's
// checks, as long as they are white space or plain characters.
inline int NextChar(ObjectFile& f) {
  if (!f.ended) {
    while (f.ahead_next < f.ahead_size) {
      const unsigned char ch = f.ahead[f.ahead_next];
      const ByteKind kind = kByteKinds.of[ch];
      if (kind == ByteKind::kSpecial) break;
      ++f.ahead_next;
      if (kind == ByteKind::kOther) return ch;
      if (ch == '\n') ++f.line;
    }
  }
  return NextCharSlowly(f);
}

}  // namespace

int nextchar(ObjectFile& f) { return NextChar(f); }

int getnumber(ObjectFile& f) {
  // The bytes read ahead are walked with a local cursor, which the compiler
  // keeps in registers; anything else (the end of them, a comment, Ctrl-Z)
  // goes to the slow path with the cursor handed back.
  std::size_t at = f.ahead_next;
  std::size_t end = f.ended ? at : f.ahead_size;
  std::int64_t line = f.line;
  const auto next = [&]() -> int {
    while (at < end) {
      const unsigned char ch = f.ahead[at];
      const ByteKind kind = kByteKinds.of[ch];
      if (kind == ByteKind::kSpecial) break;
      ++at;
      if (kind == ByteKind::kOther) return ch;
      if (ch == '\n') ++line;
    }
    f.ahead_next = at;
    f.line = line;
    const int ch = NextCharSlowly(f);
    at = f.ahead_next;
    end = f.ended ? at : f.ahead_size;
    line = f.line;
    return ch;
  };
  int sign = 1;
  int num = 0;
  int ch = next();
  f.numberline = line;
  if (ch == '-') {
    sign = -1;
    ch = next();
  }
  while (IsDigit(ch)) {
    num = num * 10 + (ch - '0');
    if (num > kDigitsCap) num = kDigitsCap;
    // The digits that follow in the block, as next() would give them.
    while (at < end && IsDigit(f.ahead[at])) {
      num = num * 10 + (f.ahead[at] - '0');
      if (num > kDigitsCap) num = kDigitsCap;
      ++at;
    }
    ch = next();
  }
  f.ahead_next = at;
  f.line = line;
  return num * sign;
}

int LoadObject(const char* filename) {
  FreeObject();
  // Binary: the reader itself drops carriage returns and stops at Ctrl-Z.
  std::FILE* file = std::fopen(filename, "rb");
  if (file == nullptr) {
    con_printf("Could not find that file. Check to see if you gave the correct filename.\n");
    return 1;
  }
  ObjectFile f;
  f.file = file;
  const bool loaded = ReadVertices(f, filename) && ReadPolygons(f, filename);
  std::fclose(file);
  if (!loaded) {
    FreeObject();
    return 1;
  }
  return 0;
}
