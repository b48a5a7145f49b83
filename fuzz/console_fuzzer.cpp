// The console's formatted input on any typed lines: each byte of the input
// after the first is one key (Enter, Backspace, a 0 that starts an extended
// key, anything at all), read as the prompts read them: an integer or a real
// (the first byte's bits choose which, in turn), a line dropped after
// something that is no number, until the keys are used up. Every read is
// held to glibc's own scanf on the line as the keys typed it: the same
// result, the same value, the same characters left for the next read.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pc/conio.h"
#include "platform/session.h"

namespace {

// More reads than any prompt makes; each one that returns takes a key or
// leaves a line, so the keys run out long before.
constexpr int kMaxReads = 64;
constexpr std::size_t kMaxLineChars = 255;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "console: %s\n", what);
  std::abort();
}

// The lines the keys type, each with its line end, as the PC's line input
// edits them: Backspace erases, an extended key is no text, a Tab is, other
// control keys are not, and a full line takes only Enter and Backspace.
std::deque<std::string> TypedLines(const std::uint8_t* keys, std::size_t n) {
  std::deque<std::string> lines;
  std::string typed;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t key = keys[i];
    if (key == 13) {
      lines.push_back(typed + "\n");
      typed.clear();
    } else if (key == 0) {
      ++i;  // the scan code
    } else if (key == 8) {
      if (!typed.empty()) typed.pop_back();
    } else if (typed.size() < kMaxLineChars && (key == 9 || (key >= 0x20 && key != 0x7F))) {
      typed.push_back(static_cast<char>(key));
    }
  }
  return lines;
}

// What glibc makes of the rest of a line: sscanf's result and value, and the
// position after the conversion, which only a stream reports on failure.
struct Expected {
  int result = 0;
  long int_value = 0;
  double double_value = 0.0;
  std::size_t used = 0;
};

Expected Glibc(const std::string& rest, bool real) {
  Expected e;
  e.result = real ? std::sscanf(rest.c_str(), "%lf", &e.double_value)
                  : std::sscanf(rest.c_str(), "%li", &e.int_value);
  std::FILE* in = fmemopen(const_cast<char*>(rest.data()), rest.size(), "r");
  if (in == nullptr) Fail("no memory stream");
  long i = 0;
  double d = 0.0;
  if (real) {
    std::fscanf(in, "%lf", &d);
  } else {
    std::fscanf(in, "%li", &i);
  }
  e.used = static_cast<std::size_t>(std::ftell(in));
  std::fclose(in);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The echo of typed keys goes to standard output before the display is in
  // use; the fuzzer's own report goes to standard error.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  const unsigned choices = data[0];
  std::vector<keyscript::Keystroke> keys;
  for (std::size_t i = 1; i < size; ++i) {
    keyscript::Keystroke k;
    k.bytes[0] = data[i];
    keys.push_back(k);
  }
  std::deque<std::string> lines = TypedLines(data + 1, size - 1);
  std::string line;  // the model of the console's line buffer
  std::size_t pos = 0;
  // Each input on a PC of its own: nothing left from the input before.
  pc::begin(std::make_unique<pc::Session>(headless::make, false));
  keyboard::use_script(keys);
  try {
    for (int n = 0; n < kMaxReads; ++n) {
      const bool real = ((choices >> (n % 8)) & 1U) != 0;
      // White space and whole lines in front of the number are skipped; no
      // line left means the read ends the program.
      for (;;) {
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])) != 0) ++pos;
        if (pos < line.size() || lines.empty()) break;
        line = lines.front();
        lines.pop_front();
        pos = 0;
      }
      const bool ends = pos == line.size();
      const Expected want = ends ? Expected{} : Glibc(line.substr(pos), real);
      int got = 0;
      if (real) {
        double value = 0.0;
        got = con_scan_double(&value);
        if (ends) Fail("a read with no line left that did not end the program");
        if (got == 1 && std::memcmp(&value, &want.double_value, sizeof value) != 0) {
          Fail("%lf read another value than glibc's sscanf");
        }
      } else {
        long value = 0;
        got = con_scan_int(&value);
        if (ends) Fail("a read with no line left that did not end the program");
        if (got == 1 && value != want.int_value) Fail("%i read another value than glibc's sscanf");
      }
      if (got != (want.result == 1 ? 1 : 0)) Fail("a result other than glibc's sscanf");
      pos += want.used;
      if (console::unread() != std::string_view(line).substr(pos)) {
        Fail("a read that left other characters than glibc's scanf");
      }
      if (got == 0) {
        con_discard_line();
        pos = line.size();
      }
    }
  } catch (const host::Shutdown& end) {
    if (end.status != 0) Fail("the keys ran out with a status other than 0");
    if (!lines.empty()) Fail("the keys ran out with whole lines still unread");
  }
  pc::end();
  return 0;
}
