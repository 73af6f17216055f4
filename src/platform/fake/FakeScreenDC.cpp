#include "FakeScreenDC.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace platform {

FakeScreenDC::FakeScreenDC(QImage screen, QPoint cursor) : FCursor(cursor)
{
    SetScreen(std::move(screen));
}

void FakeScreenDC::SetScreen(QImage screen)
{
    FScreen = screen.convertToFormat(QImage::Format_RGB32);
    FChanges.NoteAll();
    EndWait(true);
}

void FakeScreenDC::Draw(const QRect &rect, QColor colour)
{
    const QRect on = rect & FScreen.rect();
    for (int y = on.top(); y <= on.bottom(); ++y)
        for (int x = on.left(); x <= on.right(); ++x)
            FScreen.setPixel(x, y, colour.rgb());
    FChanges.Note(on);
    EndWait(std::any_of(FWaitAreas.begin(), FWaitAreas.end(),
                        [&on](const QRect &r) { return r.intersects(on); }));
}

bool FakeScreenDC::WaitForChange(std::span<const QRect> areas, std::function<void()> changed)
{
    CancelWait();
    ++FWaitsAsked;
    if (!FTracksChanges || !FStarted || FRefusesWaits || FChanges.Peek(areas))
        return false;
    FWaitAreas.assign(areas.begin(), areas.end());
    FWait = std::move(changed);
    return true;
}

void FakeScreenDC::EndWait(bool changed)
{
    if (!changed || !FWait)
        return;
    auto done = std::move(FWait);
    FWait = nullptr;
    const unsigned serial = ++FWaitSerial;
    QTimer::singleShot(0, qApp, [this, done, serial, alive = std::weak_ptr<int>(FAlive)] {
        if (alive.lock() && FWaitSerial == serial)
            done();
    });
}

bool FakeScreenDC::AreaChanged(std::span<const QRect> areas)
{
    if (!FTracksChanges || !FStarted)
        return true;
    return FChanges.Take(areas);
}

void FakeScreenDC::Start(std::function<void(const StartResult &)> done)
{
    ++FStarts;
    FPending = std::move(done);
    if (!FHoldStart)
        Answer({});
}

bool FakeScreenDC::Answer(const StartResult &result)
{
    if (!FPending)
        return false;
    auto done = std::move(FPending);
    FPending = nullptr;
    FStarted = result.code == StartResult::Started;
    done(result);
    return true;
}

void FakeScreenDC::Stop()
{
    ++FStops;
    FPending = nullptr;
    CancelWait();
    FStarted = false;
    FChanges.NoteAll();
}

void FakeScreenDC::End()
{
    if (!FStarted)
        return;
    FStarted = false;
    if (OnEnded)
        OnEnded();
}

void FakeScreenDC::MovePointer(QPoint p)
{
    FCursor = p;
    EndWait(true);
    if (OnPointerMoved)
        OnPointerMoved(p);
}

void FakeScreenDC::Notice(const QString &text)
{
    if (OnNotice)
        OnNotice(text);
}

uint32_t FakeScreenDC::ReadPixel(int32_t x, int32_t y)
{
    ++FReads;
    if (FUnreadable || !FHasPicture || !FScreen.rect().contains(x, y))
        return CLR_INVALID;
    return ColourFromRgb32(FScreen.pixel(x, y));
}

PixelView FakeScreenDC::Fetch(const QRect &area)
{
    ++FReads;
    if (FUnreadable || !FHasPicture)
        return {};
    const uchar *bits = FScreen.constScanLine(area.y()) + qsizetype(area.x()) * 4;
    return {bits, FScreen.bytesPerLine(), area};
}

}  // namespace platform
