// The console's formatted input on any typed lines: each byte of the input
// after the first is one key (Enter, Backspace, a 0 that starts an extended
// key, anything at all), read as the prompts read them: an integer or a real
// (the first byte's bits choose which, in turn), a line dropped after
// something that is no number, until the keys are used up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pc/conio.h"
#include "platform/session.h"

namespace {

// More reads than any prompt makes; each one that returns takes a key or
// leaves a line, so the keys run out long before.
constexpr int kMaxReads = 64;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "console: %s\n", what);
  std::abort();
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
  // Each input on a PC of its own: nothing left from the input before.
  pc::begin(std::make_unique<pc::Session>(headless::make, false));
  keyboard::use_script(keys);
  try {
    for (int n = 0; n < kMaxReads; ++n) {
      int got = 0;
      if ((choices >> (n % 8)) & 1U) {
        double value = 0.0;
        got = con_scan_double(&value);
      } else {
        long value = 0;
        got = con_scan_int(&value);
      }
      if (got < -1 || got > 1) Fail("a read that is neither a number, nor none, nor the end");
      if (got == -1) break;
      if (got == 0) con_discard_line();
    }
  } catch (const host::Shutdown& end) {
    if (end.status != 0) Fail("the keys ran out with a status other than 0");
  }
  pc::end();
  return 0;
}
