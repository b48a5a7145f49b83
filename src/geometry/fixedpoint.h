// 16.16 fixed-point numbers: the arithmetic of every frame.
#pragma once

#include <cstdint>

// raw / 65536: 1.0 is 65536, the whole-number part is the upper 16 bits.
using Fixedpoint = std::int32_t;
