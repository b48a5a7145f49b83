// Fixed-point products and quotients, and the angle tables.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "geometry/fixedpoint.h"
#include "geometry/tables.h"

namespace {

// Values are raw fixed point with 16 fraction bits, so 65536 stands for 1.0.
struct FixedCase {
  Fixedpoint a;
  Fixedpoint b;
  Fixedpoint expected;
};

TEST(FixedMul, RoundsTheProductDown) {
  // The product is floored, not cut toward zero: 37837 x 37837 is 1431638569, which over 65536 is
  // 21845.07, so the positive case gives 21845 and the negative one -21846.
  const FixedCase cases[] = {
      {65536, 12345, 12345},
      {65536, -98765, -98765},
      {65536, INT_MAX, INT_MAX},
      {65536, INT_MIN, INT_MIN},
      {123456, 0, 0},
      {INT_MIN, 0, 0},
      {1, 1, 0},
      {-1, 1, -1},
      {1, -1, -1},
      {37837, 37837, 21845},
      {-37837, 37837, -21846},
      // 256.0 x 256.0 leaves the 32-bit range and wraps to 0.
      {256 * 65536, 256 * 65536, 0},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FixedMul(c.a, c.b), c.expected) << c.a << " x " << c.b;
  }
}

TEST(FixedDiv, TruncatesTowardZero) {
  // Division drops the fraction instead, so the two signs mirror each other: 65536 x 65536 /
  // 196608 is 21845.33 and gives 21845 or -21845, while -1 / 131072 comes to -0.5 and gives 0.
  const FixedCase cases[] = {
      {12345, 65536, 12345},    {-12345, 65536, -12345}, {65536, 196608, 21845},
      {-65536, 196608, -21845}, {-1, 131072, 0},         {655360, -16777216, -2560},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FixedDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

TEST(FixedDiv, SaturatesInsteadOfTrapping) {
  // A zero divisor gives the limit on the dividend's side, and 0 / 0 gives 0. Other overflows
  // follow the sign of the true quotient: 65536 / -1 would be -2^32, hence INT_MIN.
  const FixedCase cases[] = {
      {1, 0, INT_MAX},
      {INT_MAX, 0, INT_MAX},
      {-1, 0, INT_MIN},
      {INT_MIN, 0, INT_MIN},
      {0, 0, 0},
      {INT_MAX, 1, INT_MAX},
      {INT_MIN, 1, INT_MIN},
      {INT_MIN, -1, INT_MAX},
      {65536, -1, INT_MIN},
      // Just below 32768.0 still fits; -32768.0 / -1.0 does not.
      {INT_MAX, 65536, INT_MAX},
      {-32768 * 65536, -65536, INT_MAX},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FixedDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

TEST(FixedArithmetic, SumsWrapAndWholePartRoundsDown) {
  EXPECT_EQ(FixedAdd(INT_MAX, 1), INT_MIN);
  EXPECT_EQ(FixedSub(INT_MIN, 1), INT_MAX);
  EXPECT_EQ(FixedNeg(INT_MIN), INT_MIN);
  EXPECT_EQ(FixedNeg(65536), -65536);
  EXPECT_EQ(WholePart(-98304), -2);  // -1.5
  EXPECT_EQ(WholePart(98304), 1);
  EXPECT_EQ(WholePart(-1), -1);
  EXPECT_EQ(Wrap16(32768), -32768);
  EXPECT_EQ(Wrap16(-32769), 32767);
}

class AngleTables : public testing::Test {
 protected:
  // gtest runs this once, before the first test of the suite; the tests only read the filled
  // tables.
  static void SetUpTestSuite() { Create_lookup_tables(); }
};

TEST_F(AngleTables, TellingEntries) {
  struct Row {
    int i;
    Fixedpoint cos;
    Fixedpoint sin;
  };
  // Pi cut to 3.14159265 makes each angle slightly small, and conversion truncates: sin 30 falls
  // just under 0.5 and gives 32767, while cos 60 lands just above it and gives 32768.
  const Row rows[] = {
      {0, 65536, 0},      {1, 65526, 1143},     {30, 56755, 32767},  {45, 46340, 46340},
      {60, 32768, 56755}, {90, 0, 65535},       {91, -1143, 65526},  {180, -65535, 0},
      {270, 0, -65535},   {300, 32767, -56755}, {359, 65526, -1143},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cosine[r.i], r.cos) << "cosine[" << r.i << "]";
    EXPECT_EQ(sine[r.i], r.sin) << "sine[" << r.i << "]";
  }
}

// Only the three entries next to +-1 tell extended precision from double.
TEST_F(AngleTables, DifferFromDoublePrecisionOnlyNextToOne) {
  for (int i = 0; i < kDegreesPerTurn; ++i) {
    const double angle = i * 360.0 / 360.0 * 3.14159265 / 180.0;
    const auto cos_double = static_cast<Fixedpoint>(std::cos(angle) * 65536.0);
    const auto sin_double = static_cast<Fixedpoint>(std::sin(angle) * 65536.0);
    // In double, cos 180 rounds to exactly -1.0, hence -65536. Extended precision keeps the tiny
    // gap, and truncation then gives -65535. The sines of 90 and 270 differ for the same reason.
    EXPECT_EQ(cosine[i], i == 180 ? cos_double + 1 : cos_double) << "cosine[" << i << "]";
    if (i == 90) {
      EXPECT_EQ(sine[i], sin_double - 1) << "sine[" << i << "]";
    } else if (i == 270) {
      EXPECT_EQ(sine[i], sin_double + 1) << "sine[" << i << "]";
    } else {
      EXPECT_EQ(sine[i], sin_double) << "sine[" << i << "]";
    }
  }
}

}  // namespace
