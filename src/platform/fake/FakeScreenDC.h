#pragma once
// A screen in memory, for tests and benchmarks.

#include "ChangeLedger.h"
#include "ScreenDC.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// A screen in memory: the picture is the screen, (0, 0) its top left corner.
// Used by tests and benchmarks.
class FakeScreenDC final : public ScreenDC {
public:
    explicit FakeScreenDC(QImage screen, QPoint cursor = {});

    QPoint CursorPos() override { return FCursor; }
    QPoint FreshCursorPos() override
    {
        if (FUnseenWarp)
            FCursor = *FUnseenWarp;
        FUnseenWarp.reset();
        return FCursor;
    }
    void SetCursorPos(QPoint p) override
    {
        if (!FPointerFixed)
            FCursor = p;
        EndWait(true);
    }
    const char *ReadMethod() const override { return "memory"; }
    // Whether the program's windows count as lying where this screen's
    // pixels are (Qt's global positions are its positions); not by default.
    bool WindowsInPlace() const override { return FWindowsInPlace; }
    void SetWindowsInPlace(bool on) { FWindowsInPlace = on; }
    QRect Geometry() const override { return FScreen.rect(); }

    // A new screen: all of it counts as changed.
    void SetScreen(QImage screen);
    // Fills `rect` with `colour`, as a program drawing on the screen does.
    void Draw(const QRect &rect, QColor colour);

    // Change tracking as a screen with the DAMAGE extension does it: while
    // on and started, AreaChanged tells whether SetScreen or Draw touched
    // the area since its previous call (true at the first call).
    void SetTracksChanges(bool on) { FTracksChanges = on; }
    bool AreaChanged(std::span<const QRect> areas) override;
    using ScreenDC::AreaChanged;
    // While it tracks changes, waits as a screen with DAMAGE and raw pointer
    // motion does: the pointer moving, or SetScreen or Draw touching the
    // area, ends the wait (through the event loop).
    bool WaitForChange(std::span<const QRect> areas, std::function<void()> changed) override;
    // Makes WaitForChange refuse every wait, as a screen that cannot report
    // its changes does, though AreaChanged still tells them.
    void SetRefusesWaits(bool on) { FRefusesWaits = on; }
    // How many waits were asked for, refused or not.
    int WaitsAsked() const { return FWaitsAsked; }
    void CancelWait() override
    {
        FWait = nullptr;
        ++FWaitSerial;
    }
    bool Waiting() const { return bool(FWait); }

    // Starting: by default Start succeeds at once. With a held start, Start
    // waits until Answer gives its result, as a desktop's question does.
    void Start(std::function<void(const StartResult &)> done) override;
    void Stop() override;
    bool HasPicture() const override { return FHasPicture; }
    void SetHoldStart(bool on) { FHoldStart = on; }
    // Answers the start that is waiting; false when none waits.
    bool Answer(const StartResult &result);
    bool StartWaiting() const { return bool(FPending); }
    // Whether the screen is started (Start succeeded, no Stop since).
    bool Started() const { return FStarted; }
    int Starts() const { return FStarts; }
    int Stops() const { return FStops; }
    // No picture yet: reads return CLR_INVALID and black, as before the
    // first frame of a stream.
    void SetHasPicture(bool on) { FHasPicture = on; }
    bool KnowsPointer() const override { return FKnowsPointer; }
    // No pointer on the screen, as a stream says with the pointer on a
    // monitor not shared: CursorPos stays where it was.
    bool PointerShown() const override { return !FNoPointer; }
    void SetNoPointer(bool on) { FNoPointer = on; }
    void SetKnowsPointer(bool on) { FKnowsPointer = on; }
    // The desktop's side: ends the sharing, moves the pointer, tells a limit.
    void End();
    void MovePointer(QPoint p);
    // Moves the pointer as another program's warp does where nothing reports
    // it: CursorPos stays where it was until FreshCursorPos asks.
    void WarpUnseen(QPoint p) { FUnseenWarp = p; }
    void Notice(const QString &text);
    const QImage &Screen() const { return FScreen; }
    // Makes every pixel read fail, as an unreadable screen does.
    void SetUnreadable(bool on) { FUnreadable = on; }
    // Makes SetCursorPos move nothing, as a screen that cannot move the
    // pointer (the desktop portal's) does.
    void SetPointerFixed(bool on) { FPointerFixed = on; }

    // How many times the screen itself was read (pixels and rectangles).
    int Reads() const { return FReads; }

protected:
    uint32_t ReadPixel(int32_t x, int32_t y) override;
    PixelView Fetch(const QRect &area) override;

private:
    QImage FScreen;  // Format_RGB32
    int FReads = 0;
    QPoint FCursor;
    std::optional<QPoint> FUnseenWarp;
    bool FUnreadable = false;
    bool FPointerFixed = false;
    bool FHoldStart = false;
    bool FStarted = false;
    bool FHasPicture = true;
    bool FKnowsPointer = false;
    bool FWindowsInPlace = false;
    bool FNoPointer = false;
    int FStarts = 0, FStops = 0;
    std::function<void(const StartResult &)> FPending;
    bool FTracksChanges = false;
    bool FRefusesWaits = false;
    int FWaitsAsked = 0;
    // Changes since the previous AreaChanged.
    ChangeLedger FChanges;
    std::vector<QRect> FWaitAreas;
    std::function<void()> FWait;
    // Tells a wait's queued end whether the wait still stands.
    unsigned FWaitSerial = 0;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    // Ends the wait when `changed` says the wait's area or the pointer moved.
    void EndWait(bool changed);
};

}  // namespace platform
