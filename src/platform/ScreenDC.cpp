#include "ScreenDC.h"

#include <QCoreApplication>
#include <QTimer>

namespace platform {

uint32_t ScreenDC::Pixel(int32_t x, int32_t y)
{
    if (FSnapshotActive && FSnapshot.bits && FSnapshot.area.contains(x, y)) {
        const auto *row = reinterpret_cast<const uint32_t *>(
            FSnapshot.bits + FSnapshot.stride * (y - FSnapshot.area.y()));
        const uint32_t bgrx = row[x - FSnapshot.area.x()];
        // 0x00BBGGRR: red in the low byte.
        return (bgrx >> 16 & 0xFF) | (bgrx & 0xFF00) | (bgrx & 0xFF) << 16;
    }
    return ReadPixel(x, y);
}

void ScreenDC::BeginSnapshot(const QRect &area)
{
    const QRect onScreen = area.intersected(Geometry());
    FSnapshot = onScreen.isEmpty() ? PixelView{} : Fetch(onScreen);
    FSnapshotActive = true;
}

PixelView ScreenDC::SnapshotView(const QRect &area) const
{
    if (!FSnapshotActive || !FSnapshot.bits || area.isEmpty() || !FSnapshot.area.contains(area))
        return {};
    const qsizetype offset = FSnapshot.stride * (area.y() - FSnapshot.area.y()) +
                             qsizetype(area.x() - FSnapshot.area.x()) * 4;
    return {FSnapshot.bits + offset, FSnapshot.stride, area};
}

void ScreenDC::StretchBlt(QImage &dest, const QRect &src)
{
    const QRect onScreen = src.intersected(Geometry());
    PixelView view;
    if (FSnapshotActive && FSnapshot.bits && FSnapshot.area.contains(onScreen)) {
        view = FSnapshot;
    } else {
        // A new read replaces the memory the snapshot's view points into.
        FSnapshotActive = false;
        if (!onScreen.isEmpty())
            view = Fetch(onScreen);
    }
    StretchFromView(view, src, dest);
}

void ScreenDC::BitBlt(QImage &dest, int32_t x, int32_t y)
{
    StretchBlt(dest, QRect(x, y, dest.width(), dest.height()));
}

}  // namespace platform
