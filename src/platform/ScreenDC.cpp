#include "ScreenDC.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>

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

PixelView ScreenDC::Read(const QRect &area)
{
    // A new read replaces the memory the snapshot's view points into.
    FSnapshotActive = false;
    if (area.isEmpty() || !Geometry().contains(area))
        return {};
    const PixelView view = Fetch(area);
    return view.bits ? view : PixelView{};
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

QPoint ScreenDC::EventPosition(QPointF global, const QScreen *screen, qreal dpr)
{
    if (dpr != 1.0 || KnowsPointer())
        return CursorPos();
    return LogicalToDevice(screen, dpr, global);
}

QPoint LogicalToDevice(const QScreen *screen, qreal dpr, QPointF logical)
{
    if (!screen || dpr == 1.0)
        return QPoint(int(std::floor(logical.x())), int(std::floor(logical.y())));
    // Qt keeps a screen's top left corner unscaled and divides device
    // positions within it by the ratio: multiplying back gives whole numbers
    // up to rounding errors.
    const QPointF origin = screen->geometry().topLeft();
    const QPointF inside = (logical - origin) * dpr;
    return origin.toPoint() + QPoint(qRound(inside.x()), qRound(inside.y()));
}

}  // namespace platform
