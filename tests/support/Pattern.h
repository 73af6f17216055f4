#pragma once
// The test picture put on the screen of a test X server: every pixel's colour
// follows from its position, so a test knows what any screen read must give.

#include <cstdint>

namespace testsupport {

// 0x00RRGGBB of the pattern at (x, y): red and green count the column and
// the row within 256-pixel tiles, blue tells the tiles and 16-pixel cells
// apart, and every 64th row and column is white.
inline uint32_t PatternRgb(int x, int y)
{
    if (x % 64 == 0 || y % 64 == 0)
        return 0xFFFFFF;
    const uint32_t r = uint32_t(x) & 0xFF;
    const uint32_t g = uint32_t(y) & 0xFF;
    const uint32_t b =
        (uint32_t(x >> 8) * 37 + uint32_t(y >> 8) * 91 + uint32_t((x / 16 + y / 16) & 1) * 128) &
        0xFF;
    return r << 16 | g << 8 | b;
}

}  // namespace testsupport
