// The fuzzer's bytes as an object file: the loader takes a path, so the bytes
// go into an in-memory file that the loader opens by its /proc name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace object_file {

// The path of a file holding exactly these bytes, until the next call.
const std::string& write(const std::uint8_t* data, std::size_t size);

}  // namespace object_file
