// The key script parser on any string: a script it takes gives keystrokes
// of one byte or two (0 and a scan code); one it refuses says where, on one
// line of bounded length that a terminal shows as it is.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cuchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyscript.h"

namespace {

// A quoted value shows at most 120 characters of up to 8 bytes each
// ("\\xc2\\x9b"), around a sentence of the parser's own.
constexpr std::size_t kMaxRefusalBytes = 1200;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "key script: %s\n", what);
  std::abort();
}

// No control character (C0, DEL, C1) and nothing that is not valid UTF-8:
// what a terminal shows as it is.
bool Tame(const std::string& text) {
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = std::mbrtoc32(&c, text.data() + i, text.size() - i, &state);
    if (n == 0 || n > 4) return false;  // a NUL, or no valid character
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // UTF-8 for mbrtoc32, whatever the locale the fuzzer was started in.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  std::vector<keyscript::Keystroke> keys;
  std::string err;
  if (keyscript::parse(script, keys, err)) {
    if (!err.empty()) Fail("a script taken with an error");
    if (keys.size() > size) Fail("more keystrokes than characters");
    for (const keyscript::Keystroke& k : keys) {
      if (k.length == 2 && k.bytes[0] != 0) Fail("an extended key that does not start with 0");
      if (k.length != 1 && k.length != 2) Fail("a keystroke of neither one byte nor two");
    }
  } else {
    if (err.find(" at character ") == std::string::npos) Fail("a refusal that does not say where");
    if (!Tame(err)) Fail("a refusal with a control character or a byte that is not UTF-8");
    if (err.size() > kMaxRefusalBytes) Fail("a refusal longer than any quoted value makes it");
    if (!keys.empty()) Fail("a refusal that handed out keystrokes");
  }
  return 0;
}
