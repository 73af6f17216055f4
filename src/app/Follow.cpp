// Which of the pointer and the keyboard the picture follows, and where.

#include "Follow.h"

#include <algorithm>
#include <cmath>

void TKeyboardPlace::Focus(const QRect &box)
{
    if (FCaret && !box.contains(FCaret->center()))
        FCaret.reset();
    FFocus = box;
}

void TKeyboardPlace::Caret(const QRect &box) { FCaret = box; }

std::optional<QRect> TKeyboardPlace::Box() const { return FCaret ? FCaret : FFocus; }

TFollowChoice TFollowRule::Choose(int64_t now) const
{
    switch (FFollow) {
    case TFollow::Pointer:
        return {};
    case TFollow::Keyboard:
        return {FKeyboardAt ? TSource::Keyboard : TSource::Pointer, std::nullopt};
    case TFollow::Both:
        break;
    }
    if (!FKeyboardAt)
        return {};
    if (!FPointerAt)
        return {TSource::Keyboard, std::nullopt};
    // The keyboard moved before the pointer's last move: the pointer moved last.
    if (*FKeyboardAt < *FPointerAt)
        return {};
    const int64_t restedAt = *FPointerAt + RestMs;
    if (now >= restedAt)
        return {TSource::Keyboard, std::nullopt};
    return {TSource::Pointer, restedAt};
}

namespace {
// The centre of the span [low, low + length) seen through a window of
// `window` pixels: its middle, or the middle of its first `window` pixels.
int SpanCentre(int low, int length, int window)
{
    return low + std::min(length, std::max(window, 1)) / 2;
}
}  // namespace

QPoint FollowPoint(const QRect &box, const QSize &area, const QRect &screen)
{
    QPoint p(SpanCentre(box.x(), box.width(), area.width()),
             SpanCentre(box.y(), box.height(), area.height()));
    if (!screen.isEmpty()) {
        p.setX(std::clamp(p.x(), screen.left(), screen.right()));
        p.setY(std::clamp(p.y(), screen.top(), screen.bottom()));
    }
    return p;
}

TFramePacer::TFramePacer(double refreshHz) { SetRefreshRate(refreshHz); }

void TFramePacer::SetRefreshRate(double refreshHz)
{
    if (!(refreshHz > 0) || !std::isfinite(refreshHz))
        refreshHz = DefaultRefreshHz;
    FFrameUs = std::max<int64_t>(1, std::llround(1e6 / refreshHz));
}

TFramePacer::TDraw TFramePacer::Moved(int64_t now)
{
    if (FDue)
        return {};
    if (!FLastDraw || now - *FLastDraw >= FFrameUs) {
        FLastDraw = now;
        return {TDraw::Kind::Now, now};
    }
    FDue = *FLastDraw + FFrameUs;
    return {TDraw::Kind::At, *FDue};
}

void TFramePacer::Drawn(int64_t now)
{
    FDue.reset();
    FLastDraw = now;
}
