// Placeholder until the trace lands: writes nothing.
#include "platform/pc/trace.h"
#include "platform/trace_file.h"

void trace_line(const char*, ...) {}
void trace_text(const char*, const char*, std::size_t) {}
void trace_palette(const char*, const std::uint8_t*) {}
namespace trace {
bool open(const char*, std::string&) { return true; }
bool is_open() { return false; }
void close() {}
}  // namespace trace
