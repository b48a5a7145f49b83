// PNG files of the screen, for snapshots.
#pragma once

#include <cstdint>
#include <string>

namespace png {
// rgb holds width * height pixels 0x00RRGGBB, row by row.
bool write(const char* path, const std::uint32_t* rgb, int width, int height, std::string& err);
}  // namespace png
