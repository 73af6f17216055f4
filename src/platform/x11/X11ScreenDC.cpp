// The screen of an X server, read through Qt's own xcb connection, and
// while started (tracking) through a connection of its own, which also
// reports the screen's changes and the pointer's motion.
//
// GetImage on the root window fails with BadMatch, and no partial data, for
// any rectangle not wholly on the screen, so ScreenDC clips before it fetches.

#include "DamageWatch.h"
#include "ScreenDC.h"
#include "ShmArea.h"
#include "X11Display.h"
#include "X11Platform.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace platform {

namespace {

// How the server lays out a Z-pixmap of the root's depth, and how to turn one
// of its pixels into B, G, R, X bytes.
struct PixelLayout {
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    bool lsbFirst = true;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    // The common case: 32 bits, bytes B, G, R, X; fetched data is used as it is.
    bool native() const
    {
        return bitsPerPixel == 32 && lsbFirst && redMask == 0xFF0000 && greenMask == 0xFF00 &&
               blueMask == 0xFF;
    }
};

int Shift(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// Scales a masked component to 8 bits.
uint32_t Component(uint32_t pixel, uint32_t mask)
{
    if (!mask)
        return 0;
    const uint32_t v = (pixel & mask) >> Shift(mask);
    const int bits = __builtin_popcount(mask);
    return bits >= 8 ? v >> (bits - 8) : (v * 255u) / ((1u << bits) - 1u);
}

class X11ScreenDC final : public ScreenDC {
public:
    X11ScreenDC(xcb_connection_t *c, xcb_screen_t *screen) : FConn(c), FScreen(screen)
    {
        FRoot = screen->root;
        ReadLayout();
        InitShm();
        FGeometry = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        const auto invalidate = [this] { FGeometryValid = false; };
        const auto watch = [this, invalidate](QScreen *s) {
            QObject::connect(s, &QScreen::virtualGeometryChanged, &FWatcher, invalidate);
            QObject::connect(s, &QScreen::geometryChanged, &FWatcher, invalidate);
        };
        for (QScreen *s : QGuiApplication::screens())
            watch(s);
        QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &FWatcher,
                         [watch, invalidate](QScreen *s) {
                             watch(s);
                             invalidate();
                         });
        QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &FWatcher, invalidate);
    }

    // The window system's own screen, read from it.
    bool WindowsInPlace() const override
    {
        return QGuiApplication::platformName() == QLatin1String("xcb");
    }

    const char *ReadMethod() const override
    {
        return (FWatch ? FWatch->Shm() : *FShm).Available() ? "shm" : "getimage";
    }

    uint32_t ReadPixel(int32_t x, int32_t y) override
    {
        // Off the screen the server refuses the read (BadMatch): no need to
        // ask for the screen's size first.
        if (x < 0 || y < 0 || x > 0x7FFF || y > 0x7FFF)
            return CLR_INVALID;
        xcb_generic_error_t *error = nullptr;
        XcbReply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(FConn,
                                xcb_get_image(FConn, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, int16_t(x),
                                              int16_t(y), 1, 1, ~0u),
                                &error));
        std::free(error);
        if (!reply || xcb_get_image_data_length(reply.get()) < FLayout.bitsPerPixel / 8)
            return CLR_INVALID;
        return ColourFromRgb32(ToBgrx(xcb_get_image_data(reply.get())));
    }

    void Start(std::function<void(const StartResult &)> done) override
    {
        FWatch = DamageWatch::Create(FRoot, FShm->Available());
        ReportMoves(FReportMoves);
        done({});
    }

    void Stop() override { FWatch.reset(); }

    // The server's screen is always there, and its pointer events carry
    // desktop positions.
    bool HasPicture() const override { return true; }
    bool KnowsPointer() const override { return false; }

    bool WaitForChange(std::span<const QRect>, std::function<void()> changed) override
    {
        return FWatch && FWatch->WaitForChange(std::move(changed));
    }

    void CancelWait() override
    {
        if (FWatch)
            FWatch->CancelWait();
    }

    bool ReportMoves(bool on) override
    {
        FReportMoves = on;
        if (!FWatch)
            return false;
        if (!on)
            return FWatch->WatchMoves(nullptr);
        return FWatch->WatchMoves([this] {
            if (OnPointerMoved)
                OnPointerMoved(CursorPos());
        });
    }

    bool AreaChanged(std::span<const QRect> areas) override
    {
        return !FWatch || FWatch->AreaChanged(areas);
    }

    QPoint CursorPos() override { return ReadCursorPos(false); }
    QPoint FreshCursorPos() override { return ReadCursorPos(true); }

    QPoint ReadCursorPos(bool fresh)
    {
        if (FWatch)
            if (const std::optional<QPoint> p = FWatch->CursorPos(fresh))
                return *p;
        XcbReply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(FConn, xcb_query_pointer(FConn, FRoot), nullptr));
        return reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
    }

    void SetCursorPos(QPoint p) override
    {
        // Over the connection the pointer is read from, so that the next
        // read sees the move.
        if (FWatch && FWatch->Warp(p))
            return;
        // Relative to the root: device pixels of the whole screen, whatever
        // scaling Qt applies to its windows.
        xcb_warp_pointer(FConn, XCB_NONE, FRoot, 0, 0, 0, 0, int16_t(p.x()), int16_t(p.y()));
        xcb_flush(FConn);
    }

    QRect Geometry() const override
    {
        // The root grows and shrinks with RandR: its size is asked again
        // after Qt has seen the screens change, not on every read.
        if (!FGeometryValid) {
            XcbReply<xcb_get_geometry_reply_t> reply(
                xcb_get_geometry_reply(FConn, xcb_get_geometry(FConn, FRoot), nullptr));
            if (reply)
                FGeometry = QRect(0, 0, reply->width, reply->height);
            FGeometryValid = reply != nullptr;
        }
        return FGeometry;
    }

protected:
    PixelView Fetch(const QRect &area) override
    {
        if (FLayout.bitsPerPixel != 32 && FLayout.bitsPerPixel != 16 && FLayout.bitsPerPixel != 24)
            return {};
        const size_t stride = RowBytes(area.width());
        const size_t bytes = stride * size_t(area.height());
        const uchar *data = nullptr;

        // While started, shared-memory reads go over the watch's connection.
        // Plain reads never do: the server writes a plain read's reply in
        // pieces, and a server that draws the pointer itself reports the
        // pointer's removal from the area as a change between them, which
        // on the connection that takes the change reports would land in the
        // middle of the reply.
        xcb_connection_t *const c = FWatch ? FWatch->Connection() : FConn;
        ShmArea &shm = FWatch ? FWatch->Shm() : *FShm;
        if (shm.Ensure(bytes)) {
            xcb_generic_error_t *error = nullptr;
            XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                c,
                xcb_shm_get_image(c, FRoot, int16_t(area.x()), int16_t(area.y()),
                                  uint16_t(area.width()), uint16_t(area.height()), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, shm.Segment(), 0),
                &error));
            std::free(error);
            if (reply)
                data = shm.Bits();
        }
        if (!data) {
            xcb_generic_error_t *error = nullptr;
            FReply.reset(xcb_get_image_reply(FConn,
                                             xcb_get_image(FConn, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot,
                                                           int16_t(area.x()), int16_t(area.y()),
                                                           uint16_t(area.width()),
                                                           uint16_t(area.height()), ~0u),
                                             &error));
            std::free(error);
            if (!FReply || size_t(xcb_get_image_data_length(FReply.get())) < bytes)
                return {};
            data = xcb_get_image_data(FReply.get());
        }
        if (FLayout.native())
            return {data, qsizetype(stride), area};

        // Any other layout is converted once into B, G, R, X rows.
        FConverted.resize(size_t(area.width()) * size_t(area.height()));
        for (int y = 0; y < area.height(); ++y) {
            const uchar *in = data + stride * size_t(y);
            uint32_t *out = FConverted.data() + size_t(y) * size_t(area.width());
            for (int x = 0; x < area.width(); ++x)
                out[x] = ToBgrx(in + size_t(x) * size_t(FLayout.bitsPerPixel / 8));
        }
        return {reinterpret_cast<const uchar *>(FConverted.data()), qsizetype(area.width()) * 4,
                area};
    }

    void FetchAll(std::span<const QRect> areas, std::span<PixelView> views) override
    {
        // All the shared-memory reads asked for at once, each into its own
        // part of the segment, then their answers taken: one wait on the
        // server for all. Other layouts, or without shared memory, one
        // read after the other.
        xcb_connection_t *const c = FWatch ? FWatch->Connection() : FConn;
        ShmArea &shm = FWatch ? FWatch->Shm() : *FShm;
        std::vector<size_t> offsets;
        size_t bytes = 0;
        for (const QRect &area : areas) {
            offsets.push_back(bytes);
            // Each part starts on a 64-byte boundary.
            bytes += (RowBytes(area.width()) * size_t(area.height()) + 63) / 64 * 64;
        }
        if (!FLayout.native() || areas.size() < 2 || bytes > 0xFFFFFFFFu || !shm.Ensure(bytes)) {
            ScreenDC::FetchAll(areas, views);
            return;
        }
        std::vector<xcb_shm_get_image_cookie_t> cookies;
        for (size_t i = 0; i < areas.size(); ++i) {
            const QRect &area = areas[i];
            cookies.push_back(xcb_shm_get_image(c, FRoot, int16_t(area.x()), int16_t(area.y()),
                                                uint16_t(area.width()), uint16_t(area.height()),
                                                ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm.Segment(),
                                                uint32_t(offsets[i])));
        }
        for (size_t i = 0; i < areas.size(); ++i) {
            xcb_generic_error_t *error = nullptr;
            XcbReply<xcb_shm_get_image_reply_t> reply(
                xcb_shm_get_image_reply(c, cookies[i], &error));
            std::free(error);
            views[i] = reply ? PixelView{shm.Bits() + offsets[i],
                                         qsizetype(RowBytes(areas[i].width())), areas[i]}
                             : PixelView{};
        }
    }

private:
    size_t RowBytes(int width) const
    {
        const size_t bits = size_t(width) * size_t(FLayout.bitsPerPixel);
        const size_t pad = size_t(FLayout.scanlinePad);
        return (bits + pad - 1) / pad * pad / 8;
    }

    uint32_t ToBgrx(const uchar *p) const
    {
        uint32_t v = 0;
        const int n = FLayout.bitsPerPixel / 8;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(p[i]) << (FLayout.lsbFirst ? 8 * i : 8 * (n - 1 - i));
        if (FLayout.native())
            return v;
        return Component(v, FLayout.blueMask) | Component(v, FLayout.greenMask) << 8 |
               Component(v, FLayout.redMask) << 16;
    }

    void ReadLayout()
    {
        const xcb_setup_t *setup = xcb_get_setup(FConn);
        FLayout.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
            if (it.data->depth == FScreen->root_depth) {
                FLayout.bitsPerPixel = it.data->bits_per_pixel;
                FLayout.scanlinePad = it.data->scanline_pad;
            }
        }
        for (auto d = xcb_screen_allowed_depths_iterator(FScreen); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == FScreen->root_visual) {
                    FLayout.redMask = v.data->red_mask;
                    FLayout.greenMask = v.data->green_mask;
                    FLayout.blueMask = v.data->blue_mask;
                }
            }
        }
    }

    // Shared memory is used when the server has the extension and can attach
    // a segment of ours. Asking a server without it would break the whole
    // connection (libxcb closes it on an unsupported extension), so the
    // connection's own list of extensions is asked first. A server on another
    // host, or in another IPC namespace, refuses the attach: plain reads then.
    void InitShm()
    {
        bool available = false;
        if (!std::getenv("GLIMRA_NO_SHM")) {
            const xcb_query_extension_reply_t *extension =
                xcb_get_extension_data(FConn, &xcb_shm_id);
            if (extension && extension->present) {
                XcbReply<xcb_shm_query_version_reply_t> reply(
                    xcb_shm_query_version_reply(FConn, xcb_shm_query_version(FConn), nullptr));
                available = reply != nullptr;
            }
        }
        FShm = std::make_unique<ShmArea>(FConn, available);
        FShm->Ensure(InitialShmBytes);
    }

    xcb_connection_t *FConn;
    xcb_screen_t *FScreen;
    xcb_window_t FRoot = 0;
    PixelLayout FLayout;
    mutable QRect FGeometry;
    mutable bool FGeometryValid = false;
    QObject FWatcher;  // owns the connections to Qt's screen signals

    // The segment of reads over Qt's connection.
    std::unique_ptr<ShmArea> FShm;

    XcbReply<xcb_get_image_reply_t> FReply;
    std::vector<uint32_t> FConverted;
    // While started: the screen's changes, where the server reports them.
    std::unique_ptr<DamageWatch> FWatch;
    // Whether every move is reported (ReportMoves), also across a new Start.
    bool FReportMoves = false;
};

}  // namespace

std::unique_ptr<ScreenDC> CreateX11ScreenDC()
{
    const X11Display display = QtX11Display();
    return display ? std::make_unique<X11ScreenDC>(display.connection, display.screen) : nullptr;
}

}  // namespace platform
