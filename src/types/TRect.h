#pragma once
// The platform's rectangle: 32-bit signed coordinates, right and bottom
// exclusive.

#include <cstdint>

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TRect &, const TRect &) = default;
};
