#pragma once
// What pixel replication must show: the expected pixel of a picture made
// from a screen area, for the tests of the screen layer and of the window.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>

namespace testsupport {

// The screen pixel shown at (x, y) of a W × H picture of the screen area
// `src`: column src.x() + x * src.width() / W, row likewise, rounded down.
inline QPoint ReplicatedSource(const QRect &src, int W, int H, int x, int y)
{
    return {int(src.x() + int64_t(x) * src.width() / W),
            int(src.y() + int64_t(y) * src.height() / H)};
}

// The colour at (x, y) of that picture: screenPixel(p), an opaque colour, for
// a source pixel p that `screen` holds; opaque black off the screen and for
// an empty `src`.
template <typename ScreenPixel>
QRgb ReplicatedPixel(const QRect &src, int W, int H, int x, int y, const QRect &screen,
                     ScreenPixel screenPixel)
{
    if (src.width() <= 0 || src.height() <= 0)
        return qRgb(0, 0, 0);
    const QPoint p = ReplicatedSource(src, W, H, x, y);
    return screen.contains(p) ? QRgb(screenPixel(p)) : qRgb(0, 0, 0);
}

}  // namespace testsupport
