// The smooth path: the captured area resampled into the picture.

#include "SmoothPath.h"

#include "ScreenDC.h"
#include "filter.h"

void TSmoothPath::Magnify(platform::ScreenDC &screen, const TCaptureGeometry &g, QImage &canvas)
{
    const int32_t W = canvas.width(), H = canvas.height();

    // At factor 1 the source has the picture's size, and the resampler maps
    // every pixel onto itself (corner-aligned, scale 1: one contributor of
    // weight 1 each), so its result is the captured area as it is: copied
    // straight into the picture, the same bytes without the two passes.
    if (g.w == W && g.h == H && W >= 2 && H >= 2) {
        screen.StretchBlt(canvas, QRect(g.origin, canvas.size()));
        return;
    }

    // The resampler reads the area's 32-bit pixels in the snapshot, where
    // the screen's read left them, and writes the picture's pixels directly
    // (it ignores the 4th byte of a read pixel and sets the picture's to
    // 0xFF). An area the snapshot does not hold, one reaching off the
    // screen, is first copied 1:1 into a 32-bit source picture, black off
    // the screen. That picture stays from tick to tick and is made anew
    // only when its size changes: new memory is written through page
    // faults. Nothing is filled in advance: the copy writes every pixel of
    // it, the resampler every pixel of the picture when it accepts the
    // source.
    const QRect area(g.origin, QSize(g.w, g.h));
    platform::PixelView view = screen.SnapshotView(area);
    if (!view.bits) {
        if (FSource.size() != area.size())
            FSource = QImage(area.size(), QImage::Format_RGB32);
        if (!FSource.isNull())
            screen.BitBlt(FSource, g.origin.x(), g.origin.y());
        view = {FSource.constBits(), FSource.bytesPerLine(), area};
    }
    Resample(view, g, canvas);
}

void TSmoothPath::Resample(const platform::PixelView &view, const TCaptureGeometry &g,
                           QImage &canvas)
{
    if (g.w == canvas.width() && g.h == canvas.height() && g.w >= 2 && g.h >= 2) {
        platform::StretchFromView(view, QRect(g.origin, canvas.size()), canvas);
        return;
    }
    if (!StretchPixels32(view.bits, view.stride, g.w, g.h, canvas.bits(), canvas.bytesPerLine(),
                         canvas.width(), canvas.height()))
        canvas.fill(Qt::white);
}
