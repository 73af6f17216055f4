#include "ScreenDC.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace platform {

uint32_t ScreenDC::Pixel(int32_t x, int32_t y)
{
    if (const PixelView view = SnapshotView(QRect(x, y, 1, 1)); view.bits) {
        return ColourFromRgb32(*reinterpret_cast<const uint32_t *>(view.bits));
    }
    return ReadPixel(x, y);
}

void ScreenDC::BeginSnapshot(const QRect &area, std::span<const QRect> more)
{
    const QRect screen = Geometry();
    const QRect onScreen = area.intersected(screen);
    FMore.clear();
    if (more.empty()) {
        FSnapshot = onScreen.isEmpty() ? PixelView{} : Fetch(onScreen);
        FSnapshotActive = true;
        return;
    }
    // The further areas first, the snapshot's own last: fetched one after
    // the other, the last one is the one not copied aside.
    std::vector<QRect> areas;
    for (const QRect &r : more)
        if (!r.isEmpty() && screen.contains(r) && !onScreen.contains(r))
            areas.push_back(r);
    const size_t further = areas.size();
    if (!onScreen.isEmpty())
        areas.push_back(onScreen);
    std::vector<PixelView> views(areas.size());
    if (!areas.empty())
        FetchAll(areas, views);
    FSnapshot = onScreen.isEmpty() ? PixelView{} : views.back();
    for (size_t i = 0; i < further; ++i)
        if (views[i].bits)
            FMore.push_back(views[i]);
    FSnapshotActive = true;
}

void ScreenDC::FetchAll(std::span<const QRect> areas, std::span<PixelView> views)
{
    if (FCopies.size() < areas.size())
        FCopies.resize(areas.size());
    for (size_t i = 0; i < areas.size(); ++i) {
        const PixelView view = Fetch(areas[i]);
        if (i + 1 == areas.size() || !view.bits) {
            views[i] = view;
            continue;
        }
        const QRect &a = areas[i];
        std::vector<uint32_t> &copy = FCopies[i];
        copy.resize(size_t(a.width()) * size_t(a.height()));
        for (int y = 0; y < a.height(); ++y)
            std::memcpy(copy.data() + size_t(y) * size_t(a.width()), view.bits + view.stride * y,
                        size_t(a.width()) * 4);
        views[i] = {reinterpret_cast<const uchar *>(copy.data()), qsizetype(a.width()) * 4, a};
    }
}

PixelView ScreenDC::SnapshotView(const QRect &area) const
{
    if (!FSnapshotActive || area.isEmpty())
        return {};
    const auto within = [&area](const PixelView &view) -> PixelView {
        if (!view.bits || !view.area.contains(area))
            return {};
        const qsizetype offset =
            view.stride * (area.y() - view.area.y()) + qsizetype(area.x() - view.area.x()) * 4;
        return {view.bits + offset, view.stride, area};
    };
    if (const PixelView view = within(FSnapshot); view.bits)
        return view;
    for (const PixelView &more : FMore)
        if (const PixelView view = within(more); view.bits)
            return view;
    return {};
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

QRect LogicalToDevice(const QScreen *screen, qreal dpr, const QRect &logical)
{
    return QRect(
        LogicalToDevice(screen, dpr, QPointF(logical.topLeft())),
        QSize(int(std::lround(logical.width() * dpr)), int(std::lround(logical.height() * dpr))));
}

}  // namespace platform
