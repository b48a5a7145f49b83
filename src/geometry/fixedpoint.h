// 16.16 fixed-point numbers: the arithmetic of every frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// raw / 65536: 1.0 is 65536, the whole-number part is the upper 16 bits.
using Fixedpoint = std::int32_t;

// One unit: the lower 16 bits are the fraction.
constexpr Fixedpoint kFixedOne = 65536;

// Sums, differences and negations wrap in 32 bits, as the 386 registers did;
// going through unsigned keeps the wrap defined.
constexpr Fixedpoint FixedAdd(Fixedpoint a, Fixedpoint b) {
  return static_cast<Fixedpoint>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr Fixedpoint FixedSub(Fixedpoint a, Fixedpoint b) {
  return static_cast<Fixedpoint>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr Fixedpoint FixedNeg(Fixedpoint a) {
  return static_cast<Fixedpoint>(0u - static_cast<std::uint32_t>(a));
}

// The exact 64-bit product shifted right arithmetically: rounded down, not to
// nearest, and wrapped to 32 bits when it does not fit.
constexpr Fixedpoint FixedMul(Fixedpoint m1, Fixedpoint m2) {
  return static_cast<Fixedpoint>((static_cast<std::int64_t>(m1) * m2) >> 16);
}

// Truncated toward zero. Never traps: a zero divisor or a quotient beyond 32
// bits gives INT32_MAX or INT32_MIN by the sign of the true quotient, and 0/0
// gives 0 (a point at the origin of the viewer's plane projects to the centre).
constexpr Fixedpoint FixedDiv(Fixedpoint dividend, Fixedpoint divisor) {
  constexpr std::int64_t kMax = std::numeric_limits<Fixedpoint>::max();
  constexpr std::int64_t kMin = std::numeric_limits<Fixedpoint>::min();
  const std::int64_t scaled = static_cast<std::int64_t>(dividend) * kFixedOne;
  if (divisor == 0) return dividend > 0 ? kMax : (dividend < 0 ? kMin : 0);
  const std::int64_t quotient = scaled / divisor;
  if (quotient > kMax) return static_cast<Fixedpoint>(kMax);
  if (quotient < kMin) return static_cast<Fixedpoint>(kMin);
  return static_cast<Fixedpoint>(quotient);
}

// The upper 16 bits: the value rounded toward minus infinity (-1.5 gives -2).
constexpr std::int16_t WholePart(Fixedpoint f) { return static_cast<std::int16_t>(f >> 16); }

// A real number as a 32-bit integer, truncated toward zero; values beyond the
// 32-bit range saturate and NaN gives 0, so the cast is always defined.
inline std::int32_t TruncateToInt32(double r) {
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}
inline std::int32_t TruncateToInt32(long double r) {
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0L) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0L) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// The 16-bit wrap of the original's word arithmetic, kept defined.
constexpr std::int16_t Wrap16(std::int32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}
