// The terminal's bytes as the PC's keys. xterm and the VT terminals send the
// cursor keys as ESC [ A or ESC O A (with modifiers ESC [ 1 ; 5 A), the
// function keys as ESC O P .. S or ESC [ 11 ~ .. 24 ~, the Linux console its
// F1 to F5 as ESC [ [ A .. E; all of them end on a byte from 0x40 to 0x7E.
#include "platform/terminal/keys.h"

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/keyscript.h"

namespace terminal {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;

// The PC's scan codes of the keys beyond the script's arrows and F1..F10.
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanPageUp = 73;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanPageDown = 81;
constexpr std::uint8_t kScanInsert = 82;
constexpr std::uint8_t kScanDelete = 83;
constexpr std::uint8_t kScanShiftTab = 15;

void key(std::vector<Input>& out, std::uint8_t b) {
  Input in;
  in.byte = b;
  out.push_back(std::move(in));
}

void extended(std::vector<Input>& out, std::uint8_t scan) {
  key(out, 0);
  key(out, scan);
}

void signal_key(std::vector<Input>& out, Input::Kind kind) {
  Input in;
  in.kind = kind;
  out.push_back(std::move(in));
}

std::uint8_t function_scan(int n) {
  return static_cast<std::uint8_t>(keyscript::kScanF1 + (n - 1));
}

// The scan code of a final letter shared by the CSI and SS3 forms; 0: none.
std::uint8_t letter_scan(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return keyscript::kScanUp;
    case 'B': return keyscript::kScanDown;
    case 'C': return keyscript::kScanRight;
    case 'D': return keyscript::kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return function_scan(1);
    case 'Q': return function_scan(2);
    case 'R': return function_scan(3);
    case 'S': return function_scan(4);
    default: return 0;
  }
}

// ESC [ N ~: the VT220's editing keypad and function keys.
std::uint8_t tilde_scan(int n) {
  switch (n) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPageUp;
    case 6: return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_scan(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_scan(n - 11);
    default: return 0;  // F11, F12 and beyond: the program knew no such keys
  }
}

std::vector<int> numbers(std::string_view text) {
  std::vector<int> values;
  int value = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
    } else if (c == ';') {
      values.push_back(value);
      value = 0;
    }
  }
  values.push_back(value);
  return values;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now, std::vector<Input>& out) {
  after_cr_ = false;
  for (const char c : bytes) {
    const State before = state_;
    byte(static_cast<std::uint8_t>(c), out);
    if (before == State::Ground && state_ != State::Ground) started_ = now;
  }
}

void KeyDecoder::expire(Clock::time_point now, std::vector<Input>& out) {
  if (state_ == State::Ground || now - started_ < kEscapeWait) return;
  if (state_ == State::Utf8) {
    state_ = State::Ground;  // half a character shows nothing
    return;
  }
  // Escape, then whatever was typed after it, as the keys they are.
  const std::string typed = pending_;
  state_ = State::Ground;
  pending_.clear();
  key(out, kEsc);
  for (const char c : typed) ground(static_cast<std::uint8_t>(c), out);
}

std::optional<Clock::time_point> KeyDecoder::deadline() const {
  if (state_ == State::Ground) return std::nullopt;
  return started_ + kEscapeWait;
}

void KeyDecoder::byte(std::uint8_t b, std::vector<Input>& out) {
  switch (state_) {
    case State::Ground: ground(b, out); return;
    case State::Escape:
      if (b == '[') {
        state_ = State::Csi;
        pending_ = "[";
      } else if (b == 'O') {
        state_ = State::Ss3;
        pending_ = "O";
      } else {
        // Escape followed at once by another key (Alt held, or typed fast):
        // both keys; a second ESC starts its own wait.
        state_ = State::Ground;
        key(out, kEsc);
        ground(b, out);
      }
      return;
    case State::Ss3:
      state_ = State::Ground;
      pending_.clear();
      if (const std::uint8_t scan = letter_scan(b); scan != 0) {
        extended(out, scan);
      } else if (b == 'M') {
        key(out, kEnter);  // the keypad's Enter in application mode
      } else if (b < 0x20 || b == 0x7F) {
        ground(b, out);
      }
      return;
    case State::LinuxFunction:
      state_ = State::Ground;
      pending_.clear();
      if (b >= 'A' && b <= 'E') {
        extended(out, function_scan(b - 'A' + 1));
      } else if (b < 0x20 || b == 0x7F) {
        ground(b, out);
      }
      return;
    case State::Csi:
      if (pending_ == "[" && b == '[') {
        state_ = State::LinuxFunction;
      } else if (b >= 0x20 && b <= 0x3F) {
        // Parameters and intermediates; a runaway sequence is cut short.
        if (pending_.size() < 64) pending_.push_back(static_cast<char>(b));
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        finish_csi(b, out);
        pending_.clear();
      } else {
        // A control byte inside a sequence: the sequence was not one, the
        // byte (Ctrl+C, say) still counts.
        state_ = State::Ground;
        pending_.clear();
        ground(b, out);
      }
      return;
    case State::Utf8:
      if ((b & 0xC0) == 0x80) {
        code_point_ = (code_point_ << 6) | (b & 0x3Fu);
        if (--continuation_left_ == 0) {
          state_ = State::Ground;
          finish_utf8(out);
        }
      } else {
        state_ = State::Ground;  // a broken character is dropped
        ground(b, out);
      }
      return;
  }
}

void KeyDecoder::ground(std::uint8_t b, std::vector<Input>& out) {
  // A terminal in newline mode sends Enter as CR LF, and so does pasted
  // text with such line ends: one Enter, or the second would be a key of
  // its own (and end a spin).
  const bool after_cr = after_cr_;
  after_cr_ = b == '\r';
  if (b == '\n' && after_cr) return;
  if (b == kEsc) {
    state_ = State::Escape;
    pending_.clear();
  } else if (b == kCtrlC) {
    signal_key(out, Input::Kind::Interrupt);
  } else if (b == kCtrlZ) {
    signal_key(out, Input::Kind::Suspend);
  } else if (b == 0x7F || b == 0x08) {
    key(out, kBackspace);  // terminals differ in which one Backspace sends
  } else if (b == '\r' || b == '\n') {
    key(out, kEnter);
  } else if (b == 0) {
    // Ctrl+Space sends NUL, which would read as the start of an extended key.
  } else if (b < 0x80) {
    key(out, b);
  } else if (b >= 0xC2 && b <= 0xF4) {
    state_ = State::Utf8;
    continuation_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    code_point_ = b & (b >= 0xF0 ? 0x07u : b >= 0xE0 ? 0x0Fu : 0x1Fu);
  }
  // Other bytes of 0x80 and above are not the start of any character.
}

void KeyDecoder::finish_csi(std::uint8_t final_byte, std::vector<Input>& out) {
  const std::string_view body = std::string_view(pending_).substr(1);
  if (final_byte == 'c' && !body.empty() && body[0] == '?') {
    Input in;
    in.kind = Input::Kind::Attributes;
    in.params = numbers(body.substr(1));
    out.push_back(std::move(in));
    return;
  }
  if (final_byte == 't') {
    std::vector<int> p = numbers(body);
    if (p.size() == 3 && p[0] == 6) {
      Input in;
      in.kind = Input::Kind::CellSize;
      in.params = {p[1], p[2]};
      out.push_back(std::move(in));
    }
    return;
  }
  // Key sequences carry digits and semicolons only; anything else (a mouse
  // report, a private reply) is no key.
  for (const char c : body) {
    if ((c < '0' || c > '9') && c != ';') return;
  }
  if (final_byte == '~') {
    if (const std::uint8_t scan = tilde_scan(numbers(body)[0]); scan != 0) extended(out, scan);
  } else if (final_byte == 'Z') {
    extended(out, kScanShiftTab);
  } else if (const std::uint8_t scan = letter_scan(final_byte); scan != 0) {
    extended(out, scan);
  }
}

void KeyDecoder::finish_utf8(std::vector<Input>& out) {
  const int b = cp437::from_code_point(code_point_);
  // A character the code page lacks is dropped, as the window drops it.
  if (b >= 0x80) key(out, static_cast<std::uint8_t>(b));
}

}  // namespace terminal
