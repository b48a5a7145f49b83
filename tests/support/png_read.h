// Reads the snapshots back for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kaltest {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, row by row
  std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};

// False when the file is missing or no PNG.
bool ReadPng(const std::string& path, Picture& picture);

}  // namespace kaltest
