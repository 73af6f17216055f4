#pragma once
// The screen as the magnifier sees it: pixel reads, rectangle copies and the
// pointer position, all in device pixels of the whole desktop. No header
// outside the X11 and portal implementations includes xcb, PipeWire or D-Bus.

#include "Colour.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QScreen;

namespace platform {

// The colour value of a pixel that could not be read (see Colour.h).
using ::CLR_INVALID;

// A read-only view on pixels fetched from the screen: 32 bits a pixel,
// bytes B, G, R, X (QImage::Format_RGB32 on a little-endian machine).
struct PixelView {
    const uchar *bits = nullptr;
    qsizetype stride = 0;  // bytes from one row to the next
    QRect area;            // the screen pixels the view holds
};

// Copies the screen rectangle `src` into the whole of `dest` (Format_RGB32 or
// Format_BGR888) by pixel replication: destination column x shows source column
// src.x() + x * src.width() / dest.width(), likewise for rows. Pixels of `src`
// that `view` does not hold (off the screen) come out black. An empty `src`
// leaves `dest` black.
void StretchFromView(const PixelView &view, const QRect &src, QImage &dest);

// A global position in Qt's logical pixels as screen device pixels.
QPoint LogicalToDevice(const QScreen *screen, qreal dpr, QPointF logical);
// A global rectangle in Qt's logical pixels on `screen` as screen device
// pixels: its top left corner as a position, its size multiplied by `dpr`
// and rounded. A screen's own geometry keeps its top left corner.
QRect LogicalToDevice(const QScreen *screen, qreal dpr, const QRect &logical);

// How a start of the screen ended.
struct StartResult {
    enum Code {
        Started,  // the screen can be read
        Refused,  // the user declined to share the screen
        Failed,   // the desktop cannot share it
    };
    Code code = Started;
    // One line for the user when the start did not succeed.
    QString message;
};

// A screen implements every virtual below that is marked "must"; they are
// pure, so one that leaves any out does not compile. What a screen without a
// capability answers is said with each (a screen that is always readable, or
// cannot tell what changed). The virtuals marked "may" have defaults that
// are right for every screen.
class ScreenDC {
public:
    virtual ~ScreenDC() = default;

    // Must. Makes the screen readable, asking the user where the desktop
    // wants that, and calls `done` on the GUI thread once it is decided; a
    // screen that is always readable calls it before returning. A second
    // Start before `done` was called replaces the first, whose `done` is
    // never called. Never blocks.
    virtual void Start(std::function<void(const StartResult &)> done) = 0;
    // Must. Gives up what Start took and cancels a start still waiting for
    // its answer (its `done` is never called), and ends a wait. Harmless
    // when not started.
    virtual void Stop() = 0;
    // Must. Whether a picture of the screen has arrived since Start: a
    // screen streamed by the desktop may send nothing until something
    // changes. Reads before that return CLR_INVALID and black. True for a
    // screen that is always readable.
    virtual bool HasPicture() const = 0;
    // Must. Whether CursorPos comes from the desktop itself wherever the
    // pointer is (a streamed screen with the pointer in its metadata).
    // Pointer positions are then taken from here rather than from the window
    // system's events, whose positions need not be desktop positions (a
    // Wayland window does not know where it is). False for a screen whose
    // window system gives events in desktop positions.
    virtual bool KnowsPointer() const = 0;
    // May. False while the desktop says that the screen it shares shows no
    // pointer (the pointer is on a monitor that is not shared, or hidden):
    // CursorPos then gives a place the pointer is not. True by default, for
    // a screen that always has the pointer somewhere on it.
    virtual bool PointerShown() const { return true; }

    // Called on the GUI thread when the desktop stopped the sharing after a
    // successful start (the user ended it from the desktop's own controls).
    std::function<void()> OnEnded;
    // Called on the GUI thread with the pointer's new position when the
    // screen learns of a move by itself, for screens that learn of moves
    // only from the desktop.
    std::function<void(QPoint)> OnPointerMoved;
    // Called on the GUI thread with one line for the user about a limit of
    // this desktop (for instance that it does not tell where the pointer is).
    std::function<void(const QString &)> OnNotice;

    // The colour of one screen pixel as 0x00BBGGRR, or CLR_INVALID when the
    // pixel lies off the screen or cannot be read.
    uint32_t Pixel(int32_t x, int32_t y);

    // The screen position, in device pixels, of a pointer event that Qt
    // gives at `global` (logical pixels) on `screen`. On a scaled desktop Qt
    // rounds event positions to whole logical pixels, which skips device
    // pixels: the pointer's own position is asked for then, as it always is
    // from a screen that knows the pointer (a desktop streaming it).
    QPoint EventPosition(QPointF global, const QScreen *screen, qreal dpr);

    // Must. The pointer position in screen device pixels. A screen that
    // learns of the pointer's moves may answer from what it learnt, and asks
    // the window system again at least once a second.
    virtual QPoint CursorPos() = 0;
    // May. The pointer position asked of the window system now, never kept
    // from an earlier answer: for what the user starts with a key (a
    // reference point, a copied colour), after which any program may have
    // moved it. The default, CursorPos, is right for a screen that keeps no
    // answer.
    virtual QPoint FreshCursorPos() { return CursorPos(); }
    // Must. Moves the pointer to `p` in screen device pixels, as the user's
    // mouse would; CursorPos() returns `p` afterwards. The caller keeps `p`
    // on the screen. A screen that cannot move the pointer does nothing.
    virtual void SetCursorPos(QPoint p) = 0;

    // Must. Whether anything within `areas` may have changed on the screen
    // since the previous call (for any areas); what was learnt is then
    // forgotten. Called right after CursorPos, it covers every change made
    // before the pointer was read. A screen that does not learn of its
    // changes, or is not started, always says true.
    virtual bool AreaChanged(std::span<const QRect> areas) = 0;
    bool AreaChanged(const QRect &area) { return AreaChanged(std::span(&area, 1)); }

    // Must. Calls `changed` once, on the GUI thread and never from within
    // this call, as soon as the pointer may have moved or anything within
    // `areas` may have changed since the last CursorPos and AreaChanged (a
    // screen may also call it for changes elsewhere). Returns false, and
    // never calls it, when the screen cannot tell or has news already (the
    // caller then keeps asking): always, for a screen that does not learn of
    // its changes. A new wait replaces the one before; CancelWait and Stop
    // end it.
    virtual bool WaitForChange(std::span<const QRect> areas, std::function<void()> changed) = 0;
    // Must. Ends the wait, if one stands; `changed` is not called.
    virtual void CancelWait() = 0;
    // May. While `on` and started, a screen that hears of every motion of a
    // pointing device by itself (X11 raw motion) calls OnPointerMoved with
    // the pointer's position after each batch of them, so that every move
    // can be drawn. False where it cannot; a screen that reports its moves
    // anyway (a stream's cursor metadata) need do nothing. The default does
    // nothing.
    virtual bool ReportMoves(bool on)
    {
        (void)on;
        return false;
    }
    // Must. How rectangles are read: "memory", "shm", "getimage" or
    // "portal".
    virtual const char *ReadMethod() const = 0;

    // Must. The size of the whole screen in device pixels.
    virtual QRect Geometry() const = 0;

    // May. Whether the window system's screens and windows lie where this
    // screen's pixels are (the X server's screen, read from the X server):
    // their geometries, in device pixels, then say which of its pixels they
    // cover. By default not: a streamed desktop, also with the windows on
    // XWayland, whose screens need not lie where the stream's pixels do.
    virtual bool WindowsInPlace() const { return false; }

    // Copies the screen rectangle (x, y, dest.width(), dest.height()) 1:1 into
    // `dest`. Parts off the screen come out black; never fails.
    void BitBlt(QImage &dest, int32_t x, int32_t y);

    // Copies the screen rectangle `src` into the whole of `dest`, enlarging by
    // pixel replication (see StretchFromView). Parts off the screen come out
    // black; never fails.
    void StretchBlt(QImage &dest, const QRect &src);

    // Reads the screen rectangle `area` once and serves the pixel reads and
    // copies that lie within it from that one read, until EndSnapshot (or a
    // copy reaching outside it). A capture tick reads the pointer's pixel
    // and the area around it this way with one request to the screen.
    // `more` are further areas read along with it, with no more waits on
    // the screen than the one read where the screen can (the X server's
    // shared memory): the snapshot holds those of them that lie wholly on
    // the screen as well (those within `area` need no read of their own).
    // Without `more` it is the one read of `area`.
    void BeginSnapshot(const QRect &area, std::span<const QRect> more = {});
    void EndSnapshot() { FSnapshotActive = false; }
    // The running snapshot's pixels of `area`: bits point at the pixel
    // area.topLeft(), valid until the next call on this object. Null bits
    // when no snapshot runs or it does not hold all of `area` (parts of it
    // off the screen, or the read failed) within its area or within one of
    // the further areas read along.
    PixelView SnapshotView(const QRect &area) const;
    // Reads the screen rectangle `area` now, with one request to the screen,
    // and gives a view on its pixels without copying them: bits point at the
    // pixel area.topLeft(), valid until the next call on this object. A
    // running snapshot ends, as with a copy reaching outside it. Null bits
    // when part of `area` lies off the screen or the read failed.
    PixelView Read(const QRect &area);

protected:
    // Must. Reads one pixel from the screen itself.
    virtual uint32_t ReadPixel(int32_t x, int32_t y) = 0;

    // Must. Fetches the on-screen part of `area` (already clipped to
    // Geometry() and not empty). The view stays valid until the next call
    // on this object. Returns a view with null bits when the read failed.
    virtual PixelView Fetch(const QRect &area) = 0;

    // May. Fetches each of `areas` (each on the screen and not empty) into
    // views[i], all valid until the next call on this object; a view with
    // null bits where that read failed. A screen that can ask for all of
    // them before waiting for the first answer does so; by default they are
    // fetched one after the other, each but the last copied aside.
    virtual void FetchAll(std::span<const QRect> areas, std::span<PixelView> views);

private:
    // The view of the running snapshot; empty when its area is off the
    // screen or its read failed.
    bool FSnapshotActive = false;
    PixelView FSnapshot;
    // The further areas read along with the running snapshot.
    std::vector<PixelView> FMore;
    // FetchAll's copies of all but its last area.
    std::vector<std::vector<uint32_t>> FCopies;
};

// Holds a snapshot of a screen area for as long as it lives.
class ScreenSnapshot {
public:
    ScreenSnapshot(ScreenDC &dc, const QRect &area, std::span<const QRect> more = {}) : FDC(dc)
    {
        FDC.BeginSnapshot(area, more);
    }
    ~ScreenSnapshot() { FDC.EndSnapshot(); }
    ScreenSnapshot(const ScreenSnapshot &) = delete;
    ScreenSnapshot &operator=(const ScreenSnapshot &) = delete;

private:
    ScreenDC &FDC;
};

}  // namespace platform
