#pragma once
// The screen as the magnifier sees it: pixel reads, rectangle copies and the
// pointer position, all in device pixels of the whole X screen. No header
// outside the X11 implementation includes xcb.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>

namespace platform {

// "all bits set": the colour value of a pixel that could not be read.
inline constexpr uint32_t CLR_INVALID = 0xFFFFFFFFu;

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

class ScreenDC {
public:
    virtual ~ScreenDC() = default;

    // The colour of one screen pixel as 0x00BBGGRR, or CLR_INVALID when the
    // pixel lies off the screen or cannot be read.
    uint32_t Pixel(int32_t x, int32_t y);

    // The pointer position in screen device pixels.
    virtual QPoint CursorPos() = 0;

    // How rectangles are read: "memory", "shm" or "getimage".
    virtual const char *ReadMethod() const = 0;

    // The size of the whole screen in device pixels.
    virtual QRect Geometry() const = 0;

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
    void BeginSnapshot(const QRect &area);
    void EndSnapshot() { FSnapshotActive = false; }

protected:
    // Reads one pixel from the screen itself.
    virtual uint32_t ReadPixel(int32_t x, int32_t y) = 0;

    // Fetches the on-screen part of `area` (already clipped to Geometry() and
    // not empty). The view stays valid until the next call on this object.
    // Returns a view with null bits when the read failed.
    virtual PixelView Fetch(const QRect &area) = 0;

private:
    // The view of the running snapshot; empty when its area is off the
    // screen or its read failed.
    bool FSnapshotActive = false;
    PixelView FSnapshot;
};

// Holds a snapshot of a screen area for as long as it lives.
class ScreenSnapshot {
public:
    ScreenSnapshot(ScreenDC &dc, const QRect &area) : FDC(dc) { FDC.BeginSnapshot(area); }
    ~ScreenSnapshot() { FDC.EndSnapshot(); }
    ScreenSnapshot(const ScreenSnapshot &) = delete;
    ScreenSnapshot &operator=(const ScreenSnapshot &) = delete;

private:
    ScreenDC &FDC;
};

// A screen in memory: the picture is the screen, (0, 0) its top left corner.
// Used by tests and benchmarks.
class FakeScreenDC final : public ScreenDC {
public:
    explicit FakeScreenDC(QImage screen, QPoint cursor = {});

    QPoint CursorPos() override { return FCursor; }
    const char *ReadMethod() const override { return "memory"; }
    QRect Geometry() const override { return FScreen.rect(); }

    void SetCursorPos(QPoint p) { FCursor = p; }
    void SetScreen(QImage screen);
    const QImage &Screen() const { return FScreen; }
    // Makes every pixel read fail, as an unreadable screen does.
    void SetUnreadable(bool on) { FUnreadable = on; }

    // How many times the screen itself was read (pixels and rectangles).
    int Reads() const { return FReads; }

protected:
    uint32_t ReadPixel(int32_t x, int32_t y) override;
    PixelView Fetch(const QRect &area) override;

private:
    QImage FScreen;  // Format_RGB32
    int FReads = 0;
    QPoint FCursor;
    bool FUnreadable = false;
};

// The screen of the X server Qt is connected to (the xcb platform), read with
// MIT-SHM where the server offers it and with plain GetImage otherwise.
// Returns null when the application does not run on X11.
std::unique_ptr<ScreenDC> CreateX11ScreenDC();

// Whether an X server can be reached with the current environment.
bool X11DisplayAvailable();

}  // namespace platform
