// The depth sort on lists whose keys span just inside and just outside the
// width its single counting pass takes, and at the 16-bit ends: the order of
// a stable sort by zcenter, every record whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "render/polylist.h"

namespace {

TEST(DepthSort, SpansAroundTheCountingPassesWidth) {
  struct Span {
    int lo;
    int hi;
  };
  const Span spans[] = {{-1300, -277},  {-1300, -276}, {-32768, -31745},
                        {31744, 32767}, {-512, 511},   {-512, 512}};
  constexpr int kSize = 3000;
  ASSERT_TRUE(ReservePolygonList(kSize));
  std::mt19937 random(7);
  for (const Span& span : spans) {
    std::uniform_int_distribution<int> key(span.lo, span.hi);
    std::vector<PolygonTYPE> expected(kSize);
    for (int i = 0; i < kSize; ++i) {
      PolygonTYPE& p = expected[static_cast<std::size_t>(i)];
      // Both ends of the span are present.
      p.zcenter = static_cast<std::int16_t>(i == 0 ? span.hi : i == 1 ? span.lo : key(random));
      p.Color = static_cast<std::int16_t>(i);
      p.Normalwz = -i;
      PolygonList.Polygon[i] = p;
    }
    PolygonList.NumOfPolygons = kSize;
    std::stable_sort(
        expected.begin(), expected.end(),
        [](const PolygonTYPE& a, const PolygonTYPE& b) { return a.zcenter < b.zcenter; });
    ZSort();
    for (int i = 0; i < kSize; ++i) {
      ASSERT_EQ(std::memcmp(&PolygonList.Polygon[i], &expected[static_cast<std::size_t>(i)],
                            sizeof(PolygonTYPE)),
                0)
          << "entry " << i << ", keys " << span.lo << ".." << span.hi;
    }
  }
  ReleasePolygonList();
}

}  // namespace
