// What a terminal sends for the keys typed, turned into the PC's key codes:
// characters as code page 437, the cursor and function keys' escape
// sequences as the extended keys (0, then the scan code), and the answers the
// terminal gives to the questions asked at start.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

using Clock = std::chrono::steady_clock;

// A lone Escape and the start of a sequence look the same until the next
// byte comes or does not: this long is "does not", short enough to feel at
// once, long enough for a sequence split over a slow link.
inline constexpr std::chrono::milliseconds kEscapeWait{100};

struct Input {
  enum class Kind {
    Key,         // `byte` is one byte of a key as the PC's keyboard gave it
    Interrupt,   // Ctrl+C
    Suspend,     // Ctrl+Z
    Attributes,  // the answer to the device-attributes query; `params`
    CellSize,    // the answer to the cell-size query: `params` height, width
  };
  Kind kind = Kind::Key;
  std::uint8_t byte = 0;
  std::vector<int> params;
};

class KeyDecoder {
 public:
  // Decodes what was read at `now`; what it makes is appended to `out`.
  void feed(std::string_view bytes, Clock::time_point now, std::vector<Input>& out);
  // A sequence begun and not finished by `now` minus the wait is let go as
  // the keys typed: a lone Escape is Escape.
  void expire(Clock::time_point now, std::vector<Input>& out);
  // When expire has something to let go; none when nothing is waiting.
  std::optional<Clock::time_point> deadline() const;

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };
  void byte(std::uint8_t b, std::vector<Input>& out);
  void ground(std::uint8_t b, std::vector<Input>& out);
  void finish_csi(std::uint8_t final_byte, std::vector<Input>& out);
  void finish_utf8(std::vector<Input>& out);

  State state_ = State::Ground;
  Clock::time_point started_{};
  std::string pending_;  // the bytes of the sequence so far, after ESC
  std::uint32_t code_point_ = 0;
  int continuation_left_ = 0;
  bool after_cr_ = false;  // the byte before, in the same read, was CR
};

}  // namespace terminal
