#pragma once
// The colours stage of a capture tick: the captured area with the view's
// colours, 1:1, before the picture enlarges it.

#include "ColourView.h"
#include "ScreenDC.h"

#include <QImage>

class TColourStage {
public:
    // The screen area `area` 1:1 (black off the screen) with `colours`
    // applied. The screen is read as a copy reads it (from a running
    // snapshot where it holds the area), so the readout, which reads the
    // screen itself, keeps the true pixels. Valid until the next call.
    platform::PixelView Seen(platform::ScreenDC &screen, const QRect &area,
                             const view::TColourView &colours);
    // How many areas it has transformed.
    int Runs() const { return FRuns; }

private:
    // Kept from tick to tick, made anew only when the area's size changes.
    QImage FArea;
    view::TColourTransform FTransform;
    int FRuns = 0;
};
