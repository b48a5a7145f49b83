// The key script parser on any string: a script it takes gives keystrokes
// of one byte or two (0 and a scan code); one it refuses says where.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyscript.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "key script: %s\n", what);
  std::abort();
}

}  // namespace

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
    if (!keys.empty()) Fail("a refusal that handed out keystrokes");
  }
  return 0;
}
