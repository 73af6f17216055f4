// The colours stage: the captured area copied 1:1 and given the view's colours.

#include "ColourStage.h"

platform::PixelView TColourStage::Seen(platform::ScreenDC &screen, const QRect &area,
                                       const view::TColourView &colours)
{
    if (FArea.size() != area.size())
        FArea = QImage(area.size(), QImage::Format_RGB32);
    if (FArea.isNull())
        return {};
    screen.BitBlt(FArea, area.x(), area.y());
    FTransform.Apply(colours, FArea.bits(), FArea.bytesPerLine(), FArea.width(), FArea.height());
    ++FRuns;
    return {FArea.constBits(), FArea.bytesPerLine(), area};
}
