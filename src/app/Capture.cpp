#include "Capture.h"

#include <cstdio>

TCaptureGeometry CaptureGeometry(int32_t W, int32_t H, int32_t F, QPoint P)
{
    TCaptureGeometry g;
    g.w = W / F;
    g.h = H / F;
    // The factor divides first, then the quotient is halved.
    g.origin = QPoint(P.x() - g.w / 2, P.y() - g.h / 2);
    return g;
}

namespace {

// a - b in 32-bit two's complement, wrapping instead of overflowing.
int32_t Difference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

QString FormatPixelInfo(uint32_t c, QPoint P, QPoint refPoint)
{
    char text[128];
    int n = std::snprintf(text, sizeof text, " r:%2.2X, g:%2.2X, b:%2.2X; x=%u, y=%u;",
                          unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF), unsigned((c >> 16) & 0xFF),
                          uint32_t(P.x()), uint32_t(P.y()));
    if (refPoint.x() != 0 || refPoint.y() != 0)
        n += std::snprintf(text + n, sizeof text - size_t(n), " Dx=%d; Dy=%d;",
                           Difference(P.x(), refPoint.x()), Difference(P.y(), refPoint.y()));
    return QString::fromLatin1(text, n);
}
