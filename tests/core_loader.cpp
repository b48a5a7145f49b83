// The object file: its number reader and the loader's checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "model/loader.h"
#include "model/object.h"
#include "recording_kit/recording_kit.h"
#include "recording_kit/test_object.h"

namespace {

// An object file read from bytes in memory, closed again when it goes.
class BytesFile {
 public:
  // The stream reads straight from bytes_, so the string is moved in before the file is opened and
  // must not change while it is open. fmemopen can fail, leaving f.file null.
  explicit BytesFile(std::string bytes) : bytes_(std::move(bytes)) {
    f.file = fmemopen(bytes_.data(), bytes_.size(), "rb");
  }
  // The body runs before the members are destroyed, so the stream is closed while its buffer still
  // exists. fclose must not be given a null pointer.
  ~BytesFile() {
    if (f.file != nullptr) std::fclose(f.file);
  }
  // A copy would close the same stream a second time, and its stream would still read the first
  // object's buffer.
  BytesFile(const BytesFile&) = delete;
  BytesFile& operator=(const BytesFile&) = delete;

  ObjectFile f;

 private:
  std::string bytes_;
};

// The numbers getnumber reads from bytes, count of them.
std::vector<int> Numbers(const std::string& bytes, int count) {
  BytesFile in(bytes);
  // An empty result differs in size from the expected numbers, so a failed open shows up as a
  // mismatch.
  if (in.f.file == nullptr) return {};
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(getnumber(in.f));
  return out;
}

TEST(NumberReader, ReadsByTheFilesRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> expected;
  };
  // White space and comments vanish even between digits, so "12 34," is 1234. Any other byte that
  // is not a digit ends the number: "5-3," gives 5 and 3, the minus being used up as a separator,
  // and "+7," gives 0 and then 7. Past the end each read gives 0. Literals such as "\x80" are
  // split from the text after them because a hex escape would swallow the following digit.
  const Case cases[] = {
      {"separated by commas", "12,34,", {12, 34}},
      {"space inside a number", "12 34,", {1234}},
      {"comma then space", "12, 34,", {12, 34}},
      {"comment line inside a number", "12\n* note\n34,", {1234}},
      {"comment before the comma", "4 * note\n0,", {40}},
      {"comment before the first number", "* title\n3,", {3}},
      {"comment after a separator", "1,* note\n2,", {1, 2}},
      {"minus, space, digit", "- 5,", {-5}},
      {"minus ends a number", "5-3,", {5, 3}},
      {"two commas", "1,,2,", {1, 0, 2}},
      {"plus sign", "+7,", {0, 7}},
      {"tab, vertical tab, form feed", "1\t\v\f2,", {12}},
      {"high bytes are not white space",
       "\x80"
       "5,\xff"
       "6,",
       {0, 5, 0, 6}},
      {"end of file ends the number", "12", {12, 0, 0}},
      {"minus at the very end", "-", {0, 0}},
      {"comment at the end without line feed", "1,* last", {1, 0, 0}},
      {"carriage returns dropped", "1,\r\n2,\r\n\r", {1, 2, 0}},
      {"carriage return inside a number", "1\r2,", {12}},
      {"Ctrl-Z ends the file",
       "1,\x1a"
       "2,3,",
       {1, 0, 0}},
      {"Ctrl-Z inside a comment", "* a\x1a\n2,", {0}},
      {"most negative", "-32768,", {-32768}},
  };
  for (const Case& c : cases) {
    // The number of expected values decides how many reads are made, so trailing zeros in a row
    // check reads beyond the end.
    EXPECT_EQ(Numbers(c.bytes, static_cast<int>(c.expected.size())), c.expected) << c.what;
  }
}

// The file is read many bytes at a time: whatever falls on the seam of two
// reads reads as it does anywhere else.
TEST(NumberReader, ReadsTheSameAcrossTheSeamOfTwoReads) {
  struct Case {
    const char* what;
    std::string tail;
    std::vector<int> expected;
  };
  // Each tail holds something longer than one byte, or a byte treated specially, so that the
  // reader's state has to survive a refill.
  const Case cases[] = {
      {"number", "12345,678,", {12345, 678}},
      {"carriage return inside a number", "1\r\r2,3,", {12, 3}},
      {"CR LF between numbers", "7,\r\n8,", {7, 8}},
      {"Ctrl-Z",
       "4,\x1a"
       "5,",
       {4, 0}},
      {"end of file after digits", "-12", {-12, 0}},
      {"comment", "9,* note\n6,", {9, 6}},
  };
  // As a signed int the seam can be compared with start and have 5 taken from it without mixing
  // signed and unsigned values.
  const int seam = static_cast<int>(ObjectFile::kAheadBytes);
  for (const Case& c : cases) {
    // The tail starts a few bytes before the seam, on it, or after it.
    for (int start = seam - 5; start <= seam + 2; ++start) {
      // A comment line of `start` bytes ahead of the tail.
      std::string bytes = "*" + std::string(static_cast<std::size_t>(start - 2), 'x') + "\n";
      // The filler is a star, start - 2 letters and a line feed, so the tail begins at offset
      // start. With start at seam - 2, "12345," has 12 before the seam and 345 after it.
      bytes += c.tail;
      EXPECT_EQ(Numbers(bytes, static_cast<int>(c.expected.size())), c.expected)
          << c.what << ", from byte " << start;
    }
  }
}

// The exact value does not matter, only that it stays outside 16 bits: a 26-digit number that
// wrapped could land back in range and slip past the loader's check.
TEST(NumberReader, LongDigitStringsSaturateOutsideTheRange) {
  EXPECT_GT(Numbers("99999999999999999999999999,", 1)[0], 32767);
  EXPECT_LT(Numbers("-99999999999999999999999999,", 1)[0], -32768);
  EXPECT_GT(Numbers("32768,", 1)[0], 32767);
}

TEST(NumberReader, NextcharAtTheEnd) {
  BytesFile in(" * c\n a");
  ASSERT_NE(in.f.file, nullptr);
  EXPECT_EQ(nextchar(in.f), 'a');
  // The count starts at 1, and the line feed that ends the skipped comment raises it to 2.
  EXPECT_EQ(in.f.line, 2);
  EXPECT_EQ(nextchar(in.f), kEndOfFile);
  // The end is reported once as kEndOfFile; later calls give 0.
  EXPECT_EQ(nextchar(in.f), 0);
}

TEST(NumberReader, TheLineCountGoesPastTwoToThe31WithoutWrapping) {
  // As if 2^31 - 2 lines had been read already: more than an int counts.
  BytesFile in("\n\n* a comment\n\n-\n5,");
  ASSERT_NE(in.f.file, nullptr);
  // The shift is done in 64 bits because 2^31 does not fit in an int.
  const std::int64_t start = (std::int64_t{1} << 31) - 2;
  in.f.line = start;
  EXPECT_EQ(getnumber(in.f), -5);
  // Four line feeds come before the minus, so the number starts on line start + 4; that is
  // 2147483650, past the largest int. The fifth lies between the minus and its digit, which is why
  // line ends one higher than numberline.
  EXPECT_EQ(in.f.numberline, start + 4);
  EXPECT_EQ(in.f.line, start + 5);
}

class Loader : public testing::Test {
 protected:
  // Emptying the recording lets a test compare the whole console text with what its own load
  // printed.
  void SetUp() override { ClearRecording(); }
  void TearDown() override { FreeObject(); }

  // This is the state after a refusal or a FreeObject: both counts zero and both pointers null, so
  // nothing can reach released arrays.
  static void ExpectEmpty() {
    EXPECT_EQ(Object.NumOfVertices, 0);
    EXPECT_EQ(Object.NumOfPolygons, 0);
    EXPECT_EQ(Object.Vertex, nullptr);
    EXPECT_EQ(Object.Polygon, nullptr);
  }
};

TEST_F(Loader, TheSquare) {
  ASSERT_EQ(LoadObject(WriteTempFile("square.K04", kSquareFile).c_str()), 0);
  EXPECT_EQ(ConsoleText(), "");
  ASSERT_EQ(Object.NumOfVertices, 4);
  ASSERT_EQ(Object.NumOfPolygons, 1);
  const PolygonTYPE& p = Object.Polygon[0];
  ASSERT_EQ(p.NumOfVertices, 4);
  // Corners are pointers into Object.Vertex, not copies, so the vertex array has to stay where it
  // is as long as the polygons are used.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p.Vertex[k], &Object.Vertex[k]);
  EXPECT_EQ(p.ShadingColor, 2);
  const VertexTYPE& v = Object.Vertex[1];
  // Coordinates are stored in fixed point, so 10 in the file becomes 10 x 65536 = 655360. The wx,
  // wy and wz fields start out equal to ox, oy and oz.
  EXPECT_EQ(v.ox, 655360);
  EXPECT_EQ(v.oy, 0);
  EXPECT_EQ(v.oz, 655360);
  EXPECT_EQ(v.wx, v.ox);
  EXPECT_EQ(v.wy, v.oy);
  EXPECT_EQ(v.wz, v.oz);
  EXPECT_EQ(Object.Vertex[3].ox, -655360);
}

TEST_F(Loader, CoordinatesAtTheSixteenBitEnds) {
  // The ends are chosen because -32768 x 65536 is exactly the smallest 32-bit value and 32767 x
  // 65536 still fits. The file stops after one vertex, which counts as having no polygons.
  ASSERT_EQ(LoadObject(WriteTempFile("ends.K04", "1,-32768,32767,-1,").c_str()), 0);
  EXPECT_EQ(Object.Vertex[0].ox, INT32_MIN);
  EXPECT_EQ(Object.Vertex[0].oy, 32767 * 65536);
  EXPECT_EQ(Object.Vertex[0].oz, -65536);
}

// The same object however its text is dressed.
TEST_F(Loader, SameObjectFromDifferentText) {
  std::string crlf;
  // A carriage return goes in before each line feed and the rest is copied unchanged, so only the
  // line ends differ from the plain file.
  for (const char ch : std::string(kSquareFile)) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  // In the last row "-1 0" has to read as -10, and the 1 and 0 on either side of the comment line
  // as 10.
  const Case cases[] = {
      {"CR LF line ends", crlf},
      {"Ctrl-Z and junk after it", std::string(kSquareFile) + "\x1a"
                                                              "99,junk"},
      {"comment as the last line, no line feed", std::string(kSquareFile) + "* end"},
      {"numbers split by white space and comments",
       "4,-1 0,0,1\n* mid-number\n0,10,0,10,10,0,-10,-10,0,-10,1,4,0,1,2,3,2,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LoadObject(WriteTempFile("dressed.K04", c.bytes).c_str()), 0) << ConsoleText();
    ASSERT_EQ(Object.NumOfVertices, 4);
    ASSERT_EQ(Object.NumOfPolygons, 1);
    EXPECT_EQ(Object.Vertex[0].ox, -655360);
    EXPECT_EQ(Object.Vertex[2].oz, -655360);
    EXPECT_EQ(Object.Polygon[0].Vertex[3], &Object.Vertex[3]);
    EXPECT_EQ(Object.Polygon[0].ShadingColor, 2);
  }
}

TEST_F(Loader, FilesThatEndEarly) {
  // Reads past the end give 0, so the count of 3 stands and all nine coordinates are zero.
  ASSERT_EQ(LoadObject(WriteTempFile("count.K04", "3,").c_str()), 0);
  ASSERT_EQ(Object.NumOfVertices, 3);
  EXPECT_EQ(Object.NumOfPolygons, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Object.Vertex[i].oz, 0);

  // Missing coordinates are 0, a missing polygon count gives no polygons.
  ASSERT_EQ(LoadObject(WriteTempFile("short.K04", "2, 5,6").c_str()), 0);
  EXPECT_EQ(Object.Vertex[0].oy, 6 * 65536);
  EXPECT_EQ(Object.Vertex[1].ox, 0);
  EXPECT_EQ(Object.NumOfPolygons, 0);

  // Missing corners refer to vertex 0, a missing colour is 0.
  ASSERT_EQ(LoadObject(WriteTempFile("corners.K04", "2,0,0,0,1,1,1,1,3,1").c_str()), 0);
  ASSERT_EQ(Object.NumOfPolygons, 1);
  EXPECT_EQ(Object.Polygon[0].Vertex[0], &Object.Vertex[1]);
  EXPECT_EQ(Object.Polygon[0].Vertex[2], &Object.Vertex[0]);
  EXPECT_EQ(Object.Polygon[0].ShadingColor, 0);

  // An empty file is not an error: the vertex count reads as 0, and no arrays are left behind.
  ASSERT_EQ(LoadObject(WriteTempFile("empty.K04", "").c_str()), 0);
  ExpectEmpty();
}

// Each refused file: one line naming the file, the line and the problem, and
// nothing left loaded.
TEST_F(Loader, RefusesBadFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // after "PATH:"
  };
  const std::string two_vertices = "2,\n0,0,0,\n1,1,1,\n";
  std::string eight_vertices;
  for (int i = 0; i < 8; ++i) eight_vertices += "0,0,0, ";
  const Case cases[] = {
      {"vertex number too big", "8,\n" + eight_vertices + "\n1,\n4, 0,1,\n2,12, 3,\n",
       "5: vertex number 12 is outside 0..7"},
      {"negative vertex number", two_vertices + "1,\n3,0,-1,1,1,",
       "5: vertex number -1 is outside 0..1"},
      {"no vertices to refer to", "0,1,3,0,0,0,1,",
       "1: vertex number 0, but there are no vertices"},
      {"two corners", two_vertices + "1,\n2, 0,1, 1,", "5: polygon 0 has 2 corners, fewer than 3"},
      {"no corners after the end", two_vertices + "2,\n3,0,1,1,5,\n",
       "6: polygon 1 has 0 corners, fewer than 3"},
      {"negative corner count", two_vertices + "1,\n-3,",
       "5: polygon 0 has -3 corners, fewer than 3"},
      {"too many corners", two_vertices + "1,\n5000,",
       "5: polygon 0 has 5000 corners, more than 4315"},
      {"negative vertex count", "* x\n-3,", "2: vertex count -3 is negative"},
      {"negative polygon count", two_vertices + "* none\n-1,", "5: polygon count -1 is negative"},
      {"huge count", "99999,", "1: a number outside -32768..32767"},
      {"long digit string", "1,\n0,\n123456789012345678901234567890,0,",
       "3: a number outside -32768..32767"},
      {"just past the range", "1,0,-32769,0,", "1: a number outside -32768..32767"},
      {"huge colour number", two_vertices + "1,3,0,1,1,\n40000,",
       "5: a number outside -32768..32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the text of earlier cases would still be there, and the exact comparison below
    // would fail.
    ClearRecording();
    const std::string path = WriteTempFile("bad.K04", c.bytes);
    EXPECT_NE(LoadObject(path.c_str()), 0);
    // Comparing the whole text also proves that the loader stops at the first problem instead of
    // printing more lines.
    EXPECT_EQ(ConsoleText(), path + ":" + c.message + "\n");
    ExpectEmpty();
  }
}

// The corners come from one room of three a polygon while it lasts; a
// polygon that no longer fits has an array of its own. Either way each is
// right, and the object (or a refusal midway) gives every array back once
// (the sanitizer build would see a leak or a second free).
TEST_F(Loader, CornersFromTheRoomAndBeyondIt) {
  std::string vertices = "6,";
  for (int i = 0; i < 6; ++i) vertices += std::to_string(i) + ",0,0,";
  // Room for 12 corners: the two fives fit, the third five and the three do not.
  const std::string polygons = "4, 5,0,1,2,3,4,1, 5,1,2,3,4,5,2, 5,5,4,3,2,1,3, 3,0,2,4,4,";
  // Four polygons give a room of 4 x 3 = 12 corners. The first two use 10, and the 2 left are too
  // few even for the last polygon's three.
  ASSERT_EQ(LoadObject(WriteTempFile("mixed.K04", vertices + polygons).c_str()), 0)
      << ConsoleText();
  ASSERT_EQ(Object.NumOfPolygons, 4);
  // The last row is padded with zeros that are not compared, since the inner loop stops at the
  // polygon's own corner count.
  const int expected[4][5] = {{0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {0, 2, 4}};
  for (int i = 0; i < 4; ++i) {
    const PolygonTYPE& p = Object.Polygon[i];
    ASSERT_EQ(p.NumOfVertices, i < 3 ? 5 : 3);
    for (int k = 0; k < p.NumOfVertices; ++k)
      EXPECT_EQ(p.Vertex[k], &Object.Vertex[expected[i][k]]);
    EXPECT_EQ(p.ShadingColor, i + 1);
  }
  // The second polygon's corners begin right after the first one's five, which shows that both lie
  // in the shared room.
  EXPECT_EQ(Object.Polygon[1].Vertex, Object.Polygon[0].Vertex + 5);
  FreeObject();

  // Refused at the fourth polygon, after corners from the room and beyond it.
  ClearRecording();
  // Vertex 9 is refused only after the shared room and a separate array are both in use, so the
  // cleanup has to release both kinds.
  const std::string path =
      WriteTempFile("mixed-bad.K04", vertices +
                                         "4, 5,0,1,2,3,4,1, 5,1,2,3,4,5,2, 5,5,4,3,2,1,3, "
                                         "3,0,2,9,4,");
  EXPECT_NE(LoadObject(path.c_str()), 0);
  EXPECT_EQ(ConsoleText(), path + ":1: vertex number 9 is outside 0..5\n");
  ExpectEmpty();
}

TEST_F(Loader, FileThatCannotBeOpened) {
  const std::string path = TempDir() + "/no-such-file.K04";
  EXPECT_NE(LoadObject(path.c_str()), 0);
  // A file that cannot be opened gets a fixed sentence, without the path and line number that
  // start the other messages.
  EXPECT_EQ(ConsoleText(),
            "Could not find that file. Check to see if you gave the correct filename.\n");
  ExpectEmpty();
}

TEST_F(Loader, DirectoryCannotBeRead) {
  const std::string path = TempDir();
  // On Linux a directory can be opened for reading, but reading from it fails. The loader has to
  // tell that failure from an ordinary end of file, or the directory would load as an empty
  // object.
  EXPECT_NE(LoadObject(path.c_str()), 0);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(ConsoleText().rfind(path + ":1: cannot read the file", 0), 0u) << ConsoleText();
  ExpectEmpty();
}

TEST_F(Loader, FreeObjectTwiceIsHarmless) {
  ASSERT_EQ(LoadObject(WriteTempFile("square.K04", kSquareFile).c_str()), 0);
  // The first call has to reset the pointers as well as free the arrays, or the second would free
  // them again. TearDown then makes a third call.
  FreeObject();
  FreeObject();
  ExpectEmpty();
}

TEST_F(Loader, LoadingAgainReplacesTheObject) {
  ASSERT_EQ(LoadObject(WriteTempFile("square.K04", kSquareFile).c_str()), 0);
  // There is no FreeObject between the loads, so LoadObject itself has to drop the old object.
  // Leftovers would show as the square's four vertices or its one polygon.
  ASSERT_EQ(LoadObject(WriteTempFile("three.K04", "3,").c_str()), 0);
  EXPECT_EQ(Object.NumOfVertices, 3);
  EXPECT_EQ(Object.NumOfPolygons, 0);
}

}  // namespace
