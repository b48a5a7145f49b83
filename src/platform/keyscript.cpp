/*
 * Turns the text of a key script into the keystrokes that the keyboard later plays back. One pass
 * from left to right gathers waits in a pending keystroke until a character, an escape or a named
 * key completes it. The first error stops the pass with a message giving its position, and the
 * caller's list is replaced only when the whole script has been read.
 */
#include "platform/keyscript.h"

#include <array>
#include <cstdio>

#include "platform/quote.h"

namespace keyscript {
namespace {

struct NamedKey {
  std::string_view name;
  std::uint8_t scan;
};

constexpr std::array<NamedKey, 14> kNamedKeys = {{
    {"up", kScanUp},
    {"down", kScanDown},
    {"left", kScanLeft},
    {"right", kScanRight},
    {"f1", kScanF1},
    {"f2", kScanF1 + 1},
    {"f3", kScanF1 + 2},
    {"f4", kScanF1 + 3},
    {"f5", kScanF1 + 4},
    {"f6", kScanF1 + 5},
    {"f7", kScanF1 + 6},
    {"f8", kScanF1 + 7},
    {"f9", kScanF1 + 8},
    {"f10", kScanF1 + 9},
}};

struct Escape {
  char letter;
  std::uint8_t key;
};

// Enter, Backspace and Escape as the keyboard delivers them.
constexpr std::array<Escape, 5> kEscapes = {{
    {'n', 13},
    {'b', 8},
    {'e', 27},
    {'\\', '\\'},
    {'{', '{'},
}};

// A brace's contents as the refusal quotes them.
std::string braced(std::string_view inner) { return "{" + quote::shown(inner) + "}"; }

// Positions are reported from 1, so index 0 reads as "character 1".
std::string at(std::size_t index) { return " at character " + std::to_string(index + 1); }

// "frames N" or "wait N": N decimal digits, after one or more spaces.
bool parse_count(std::string_view text, std::size_t word_length, std::uint64_t& count) {
  std::size_t i = word_length;
  // The space is required, so both "frames" alone and "frames5" are refused.
  if (i >= text.size() || text[i] != ' ') return false;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // No run lasts 2^63 retraces; refuse rather than wrap.
    if (value > (UINT64_MAX / 2 - digit) / 10) return false;
    // The test above divides rather than multiplies, so this result never exceeds UINT64_MAX / 2;
    // "wait 12" takes value from 0 to 1 to 12.
    value = value * 10 + digit;
  }
  count = value;
  return true;
}

// The waits before one keystroke add up; their total is held to the same
// bound as one count, so that it cannot wrap around to a short wait.
bool add_wait(std::uint64_t& total, std::uint64_t count) {
  // total never exceeds UINT64_MAX / 2, as each sum passes this test, so the subtraction can't
  // wrap, whereas testing total + count could.
  if (count > UINT64_MAX / 2 - total) return false;
  total += count;
  return true;
}

// Bytes of 0x80 and above fail whether char is signed (they are negative) or unsigned (they are
// above 0x7E).
bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

bool parse(std::string_view script, std::vector<Keystroke>& keys, std::string& err) {
  std::vector<Keystroke> parsed;
  // Waits collect here until emit stores them with a key and starts afresh: "{frames 2}{wait 3}ab"
  // holds 'a' back for 2 flips and 3 retraces, and 'b' for nothing.
  Keystroke next;
  const auto emit = [&](std::uint8_t first, std::uint8_t second, int length) {
    next.bytes[0] = first;
    next.bytes[1] = second;
    next.length = length;
    parsed.push_back(next);
    next = Keystroke{};
  };

  std::size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (c == '\\') {
      if (i + 1 == script.size()) {
        err = "a lone \\ at the end" + at(i) + " (write \\\\ for a backslash)";
        return false;
      }
      const char e = script[i + 1];
      const Escape* known = nullptr;
      for (const Escape& esc : kEscapes) {
        if (esc.letter == e) known = &esc;
      }
      if (known == nullptr) {
        char shown[8] = {};
        if (printable(e)) {
          std::snprintf(shown, sizeof shown, "\\%c", e);
        } else {
          // Without the cast a negative char would be widened with its sign, and 0xE9 would print
          // as ffffffe9 and be cut off by the buffer.
          std::snprintf(shown, sizeof shown, "\\x%02x", static_cast<unsigned char>(e));
        }
        err = std::string("unknown escape ") + shown + at(i) + " (known: \\n \\b \\e \\\\ \\{)";
        return false;
      }
      const std::uint8_t key = known->key;
      emit(key, 0, 1);
      i += 2;
    } else if (c == '{') {
      // The first '}' closes the brace, so braces don't nest; a '}' met outside one is an ordinary
      // printable key.
      const std::size_t close = script.find('}', i + 1);
      if (close == std::string_view::npos) {
        err = "unclosed {" + at(i);
        return false;
      }
      const std::string_view inner = script.substr(i + 1, close - i - 1);
      std::uint64_t count = 0;
      // Matching by prefix sends a misspelling such as "{framesx}" to the whole-number message; no
      // name in kNamedKeys starts with "frames" or "wait", so no key is hidden by it.
      if (inner.starts_with("frames")) {
        if (!parse_count(inner, 6, count)) {
          err = braced(inner) + at(i) + " needs a whole number: {frames N}";
          return false;
        }
        if (!add_wait(next.wait_flips, count)) {
          err = braced(inner) + at(i) + ": the waits before one key add up past " +
                std::to_string(UINT64_MAX / 2);
          return false;
        }
      } else if (inner.starts_with("wait")) {
        if (!parse_count(inner, 4, count)) {
          err = braced(inner) + at(i) + " needs a whole number: {wait N}";
          return false;
        }
        if (!add_wait(next.wait_retraces, count)) {
          err = braced(inner) + at(i) + ": the waits before one key add up past " +
                std::to_string(UINT64_MAX / 2);
          return false;
        }
      } else {
        bool known = false;
        for (const NamedKey& k : kNamedKeys) {
          if (k.name == inner) {
            // The 0 is read first and marks an extended key; take_script_key queues the scan code
            // for the following read, so "{up}" arrives as 0, then 72.
            emit(0, k.scan, 2);
            known = true;
            break;
          }
        }
        if (!known) {
          err = "unknown key " + braced(inner) + at(i) +
                " (known: {up} {down} {left} {right} {f1}..{f10} {frames N} {wait N})";
          return false;
        }
      }
      i = close + 1;
    } else if (printable(c)) {
      emit(static_cast<std::uint8_t>(c), 0, 1);
      ++i;
    } else {
      char code[8] = {};
      std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(c));
      err = std::string("character ") + code + at(i) + " is not a key (write Enter as \\n)";
      return false;
    }
  }
  // Reached only without an error, so a refused script leaves keys as it was.
  keys = std::move(parsed);
  return true;
}

}  // namespace keyscript
