// Placeholder until the trace lands: writes nothing.
#include "platform/pc/trace.h"

void trace_line(const char*, ...) {}
void trace_palette(const char*, const std::uint8_t*) {}
