// The importer's one-line text, apart from the asset library so that the
// browser build, which has none, shares it.
#include <cstdio>
#include <string>

#include "import/import.h"

namespace kalimport {

std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kalimport
