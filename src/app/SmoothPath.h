#pragma once
// The smooth path of a capture tick: the captured area resampled into the
// picture, and the source copy it keeps between ticks.

#include "Capture.h"
#include "ScreenDC.h"

#include <QImage>

class TSmoothPath {
public:
    // Fills `canvas` (Format_RGB32, every pixel written) with the area `g`
    // of `screen` resampled to the canvas's size. The area is read from the
    // screen's snapshot where it holds it, else copied 1:1 first (black off
    // the screen). A source the resampler refuses (narrower or lower than 2
    // pixels) gives a white picture.
    void Magnify(platform::ScreenDC &screen, const TCaptureGeometry &g, QImage &canvas);
    // The same from pixels already read: `view` holds the area `g` whole.
    static void Resample(const platform::PixelView &view, const TCaptureGeometry &g,
                         QImage &canvas);

    // The copy of the last area the snapshot did not hold; null until one.
    const QImage &Source() const { return FSource; }

private:
    // The copy of a captured area that reaches off the screen, 1:1 in
    // Format_RGB32, kept between ticks.
    QImage FSource;
};
