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

// The colour a picture of a capture at `factor` shows for the pointer's
// pixel: the captured area is the picture's size divided by the factor, the
// pointer's pixel its (w div 2, h div 2), and the first picture pixel
// showing that one is taken.
inline QRgb PointerPixel(const QImage &picture, int factor)
{
    const int W = picture.width(), H = picture.height(), w = W / factor, h = H / factor;
    if (w <= 0 || h <= 0)
        return qRgb(0, 0, 0);
    const int x = int((int64_t(w / 2) * W + w - 1) / w), y = int((int64_t(h / 2) * H + h - 1) / h);
    return picture.pixel(x, y);
}

}  // namespace testsupport
