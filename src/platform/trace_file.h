// Where the trace goes: opened once at start from KAL_TRACE, flushed so that
// it is complete however the program ends short of a crash.
#pragma once

#include <string>

namespace trace {
// Creates (truncates) the file. False, with the reason in err, when it
// cannot be written.
bool open(const char* path, std::string& err);
bool is_open();
void close();
}  // namespace trace
