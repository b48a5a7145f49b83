// Placeholder until the host layer lands: headless, virtual retraces.
#include "platform/host.h"

#include <cstdio>

namespace host {
namespace {
bool g_display = false;
std::uint64_t g_retraces = 0;
std::uint64_t g_flips = 0;
}  // namespace

void start() {}
void finish(int) {}
void use_display() { g_display = true; }
bool display_in_use() { return g_display; }
void wait_retrace() { ++g_retraces; }
std::uint64_t retrace_count() { return g_retraces; }
void page_flipped() { ++g_flips; }
std::uint64_t flip_count() { return g_flips; }
void snapshot() {}
void console_write(const char* bytes, std::size_t n) { std::fwrite(bytes, 1, n, stdout); }
}  // namespace host
