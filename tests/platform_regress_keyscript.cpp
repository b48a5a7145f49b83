// Key scripts the fuzzer found: waits before one key whose counts are each
// in range but whose total is not. The total once wrapped around to a short
// wait; it is now refused, and a total just in range is still taken whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyscript.h"

namespace {

struct TooLong {
  const char* script;
  const char* names;  // what and where the refusal says
};

constexpr TooLong kTooLong[] = {
    {"{wait 6700118394840484036}{wait 6184473709551151636}{wait 6184473709551151615}",
     "{wait 6184473709551151636} at character 27"},
    {"x{frames 9223372036854775807}{frames 1}y", "{frames 1} at character 30"},
    // Four times 2^62 is 2^64, which wrapped to no wait at all; twice is
    // already past the bound.
    {"{frames 4611686018427387904}{frames 4611686018427387904}{frames 4611686018427387904}"
     "{frames 4611686018427387904}q",
     "{frames 4611686018427387904} at character 29"},
};

TEST(KeyScriptRegress, WaitsThatAddUpPastTheirBoundAreRefused) {
  for (const TooLong& bad : kTooLong) {
    std::vector<keyscript::Keystroke> keys;
    std::string err;
    EXPECT_FALSE(keyscript::parse(bad.script, keys, err)) << bad.script;
    EXPECT_NE(err.find(bad.names), std::string::npos) << bad.script << " gave: " << err;
    EXPECT_TRUE(keys.empty());
  }
}

TEST(KeyScriptRegress, WaitsThatAddUpToTheBoundAreKeptWhole) {
  std::vector<keyscript::Keystroke> keys;
  std::string err;
  ASSERT_TRUE(keyscript::parse(
      "{wait 9223372036854775806}{wait 1}{frames 4611686018427387904}{frames 4611686018427387903}q",
      keys, err))
      << err;
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].wait_retraces, UINT64_MAX / 2);
  EXPECT_EQ(keys[0].wait_flips, UINT64_MAX / 2);
}

}  // namespace
