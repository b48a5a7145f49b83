// The key script of KAL_KEYS: keystrokes typed ahead, each one possibly held
// back until a number of page flips or retraces has passed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keyscript {

struct Keystroke {
  // As the keyboard delivers it: one character, or 0 and the scan code.
  std::uint8_t bytes[2] = {0, 0};
  int length = 1;
  // Counted from the read of the keystroke before (or from the start).
  std::uint64_t wait_flips = 0;
  std::uint64_t wait_retraces = 0;
};

// The scan codes of the extended keys, as the PC's keyboard gave them.
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanF1 = 59;  // F2 to F10 follow: 60 to 68

// False, with what is wrong and where in err, when the script cannot be read.
// Waits after the last keystroke hold nothing back and are dropped.
bool parse(std::string_view script, std::vector<Keystroke>& keys, std::string& err);

}  // namespace keyscript
