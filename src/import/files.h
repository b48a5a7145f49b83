// Whole files in and out, for the tools.
#pragma once

#include <string>

namespace kalimport {

// The file's bytes; false with the reason (strerror's words) in error.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Writes the text under a temporary name beside path and renames it into
// place, so that path is never left half written; false with the reason.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);

}  // namespace kalimport
