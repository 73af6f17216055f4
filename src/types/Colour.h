#pragma once
// The colour of one screen pixel as the readout, the Inspector and the screen
// layer keep it: 0x00BBGGRR, red in the low byte (the Windows COLORREF), with
// one value for a pixel that could not be read; its conversions to and from
// QImage's 0xAARRGGBB, its texts, and the arithmetic of the readout's
// reference point. Needs nothing but the standard library.

#include <array>
#include <cstddef>
#include <cstdint>

// "all bits set": the colour value of a pixel that could not be read. No
// readable colour has a bit above the 24th.
inline constexpr uint32_t CLR_INVALID = 0xFFFFFFFFu;

inline constexpr unsigned RedOf(uint32_t colour) { return colour & 0xFF; }
inline constexpr unsigned GreenOf(uint32_t colour) { return colour >> 8 & 0xFF; }
inline constexpr unsigned BlueOf(uint32_t colour) { return colour >> 16 & 0xFF; }

// The colour of the three channels (each taken modulo 256).
inline constexpr uint32_t ColourOf(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}

// The low and the third byte of `v` swapped, the other two kept: 0x00BBGGRR
// and 0x00RRGGBB one into the other; on a little-endian machine the bytes
// R, G, B, X of a pixel loaded as one word into B, G, R, X and back.
inline constexpr uint32_t SwapRedBlue(uint32_t v)
{
    return (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
}

// The colour of QImage's 0xAARRGGBB (a QRgb, or a Format_RGB32 pixel, whose
// bytes B, G, R, X load as one word on a little-endian machine); the alpha
// or fourth byte is dropped.
inline constexpr uint32_t ColourFromRgb32(uint32_t argb) { return SwapRedBlue(argb) & 0xFFFFFFu; }
// The colour as QImage's 0xAARRGGBB, opaque. Meant for readable colours.
inline constexpr uint32_t Rgb32Of(uint32_t colour)
{
    return 0xFF000000u | (SwapRedBlue(colour) & 0xFFFFFFu);
}

// "#RRGGBB" in upper-case hexadecimal, ended by a NUL.
inline constexpr std::array<char, 8> ColourHexText(uint32_t colour)
{
    constexpr char digits[] = "0123456789ABCDEF";
    const unsigned channels[] = {RedOf(colour), GreenOf(colour), BlueOf(colour)};
    std::array<char, 8> text{'#'};
    for (int i = 0; i < 3; ++i) {
        text[std::size_t(1 + 2 * i)] = digits[channels[i] >> 4];
        text[std::size_t(2 + 2 * i)] = digits[channels[i] & 0xF];
    }
    return text;
}

// "rgb(r, g, b)" in decimal, ended by a NUL; at most "rgb(255, 255, 255)".
inline constexpr std::array<char, 19> ColourRgbText(uint32_t colour)
{
    std::array<char, 19> text{};
    std::size_t n = 0;
    const auto put = [&](const char *s) {
        while (*s)
            text[n++] = *s++;
    };
    const auto number = [&](unsigned v) {
        if (v >= 100)
            text[n++] = char('0' + v / 100);
        if (v >= 10)
            text[n++] = char('0' + v / 10 % 10);
        text[n++] = char('0' + v % 10);
    };
    put("rgb(");
    number(RedOf(colour));
    put(", ");
    number(GreenOf(colour));
    put(", ");
    number(BlueOf(colour));
    put(")");
    return text;
}

// a - b in 32-bit two's complement, wrapping instead of overflowing: the
// readout's distances from the reference point.
inline constexpr int32_t WrappingDifference(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

// Whether `refPoint` (anything with x() and y(), a QPoint) is a reference
// point: (0, 0) means none is set.
template <class Point>
constexpr bool HasRefPoint(const Point &refPoint)
{
    return refPoint.x() != 0 || refPoint.y() != 0;
}
