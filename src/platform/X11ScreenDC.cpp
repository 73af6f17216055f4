// The screen of an X server, read through Qt's own xcb connection, and
// while started (tracking) through a connection of its own, which also
// reports the screen's changes and the pointer's motion.
//
// GetImage on the root window fails with BadMatch, and no partial data, for
// any rectangle not wholly on the screen, so ScreenDC clips before it fetches.

#include "ScreenDC.h"
#include "X11Display.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/damage.h>
#include <xcb/xinput.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace {

template <typename T>
struct FreeDeleter {
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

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

// The first shared segment: a picture of the designed size at factor 1 and
// far more fit.
constexpr size_t InitialShmBytes = size_t(1) << 20;

// A shared memory segment that the server writes screen reads into, attached
// over one connection: a segment belongs to the connection that attached it.
class ShmArea {
public:
    ShmArea(xcb_connection_t *c, bool available) : FConn(c), FAvailable(available) {}
    ~ShmArea() { Release(); }
    ShmArea(const ShmArea &) = delete;
    ShmArea &operator=(const ShmArea &) = delete;

    // False once an attach failed (another host, another IPC namespace):
    // reads are plain from then on.
    bool Available() const { return FAvailable; }
    uint32_t Segment() const { return FSeg; }
    const uchar *Bits() const { return FAddr; }

    // Makes the segment hold at least `bytes`; false when shared memory
    // cannot be had.
    bool Ensure(size_t bytes)
    {
        if (!FAvailable)
            return false;
        if (FAddr && FSize >= bytes)
            return true;
        Release();
        const size_t size = std::max(bytes, InitialShmBytes);
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) {
            FAvailable = false;
            return false;
        }
        void *addr = shmat(id, nullptr, SHM_RDONLY);
        if (addr == reinterpret_cast<void *>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            FAvailable = false;
            return false;
        }
        const uint32_t seg = xcb_generate_id(FConn);
        xcb_generic_error_t *error =
            xcb_request_check(FConn, xcb_shm_attach_checked(FConn, seg, uint32_t(id), 0));
        // Marked for removal now: it goes away when both sides have detached,
        // also if this process dies.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(addr);
            FAvailable = false;
            return false;
        }
        FSeg = seg;
        FAddr = static_cast<uchar *>(addr);
        FSize = size;
        return true;
    }

    void Release()
    {
        if (!FAddr)
            return;
        xcb_shm_detach(FConn, FSeg);
        xcb_flush(FConn);
        shmdt(FAddr);
        FAddr = nullptr;
        FSize = 0;
    }

private:
    xcb_connection_t *FConn;
    bool FAvailable;
    uint32_t FSeg = 0;
    uchar *FAddr = nullptr;
    size_t FSize = 0;
};

// What changed on the screen, as the DAMAGE extension reports it on the root
// window, and where the pointer is, over a connection of its own. It exists
// while the screen is started (tracking), so that no reports pile up in
// between.
//
// The pointer is asked for only when it may have moved. Where the server has
// XInput 2, every motion of a pointing device comes as a raw event; a warp
// by another program does not, but it is followed by the programs that it
// concerns drawing, so any change on the screen counts as a possible move
// too. With neither since the last answer the pointer is where that answer
// put it; it is asked again at least every PointerRecheck all the same.
// Without XInput 2 it is asked every time.
class DamageWatch {
public:
    // Null when the server has no DAMAGE extension or a second connection to
    // the same screen cannot be made.
    static std::unique_ptr<DamageWatch> Create(xcb_window_t expectedRoot, bool shmAvailable)
    {
        int screenNumber = 0;
        xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            return nullptr;
        }
        std::unique_ptr<DamageWatch> watch(new DamageWatch(c, shmAvailable));
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem > 1; ++i)
            xcb_screen_next(&it);
        // Another server (the program told where to go otherwise than by
        // DISPLAY) would report other changes.
        if (!it.rem || it.data->root != expectedRoot)
            return nullptr;
        watch->FRoot = it.data->root;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
        if (!damage || !damage->present)
            return nullptr;
        // The extension must be told the version before its first use.
        XcbReply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
            c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        if (!version)
            return nullptr;
        watch->FEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        watch->FDamage = xcb_generate_id(c);
        // Bounding box: one report when the changed area grows beyond what
        // was reported, however busy the screen; AreaChanged repairs it.
        xcb_generic_error_t *error =
            xcb_request_check(c, xcb_damage_create_checked(c, watch->FDamage, watch->FRoot,
                                                           XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX));
        if (error) {
            std::free(error);
            watch->FDamage = 0;
            return nullptr;
        }
        watch->WatchMotion();
        return watch;
    }

    ~DamageWatch()
    {
        FNotifier.reset();
        FShm.Release();
        if (FDamage)
            xcb_damage_destroy(FConn, FDamage);
        xcb_disconnect(FConn);
    }
    DamageWatch(const DamageWatch &) = delete;
    DamageWatch &operator=(const DamageWatch &) = delete;

    // The screen's reads while it is started go over this connection too:
    // it has no reader thread of its own, so a reply wakes only the caller.
    xcb_connection_t *Connection() const { return FConn; }
    ShmArea &Shm() { return FShm; }

    // Longest time a known position is trusted without asking again: how
    // late a warp that changes nothing on the screen can be seen. Below the
    // window's time between ticks at rest, so that each of those asks.
    static constexpr std::chrono::milliseconds PointerRecheck{9000};
    // Shortest time from the end of one wait to the end of the next: a busy
    // screen wakes the window no more often than its ticks would come.
    static constexpr std::chrono::milliseconds WakeSpacing{200};

    // The pointer's position; none when the connection has broken.
    std::optional<QPoint> CursorPos()
    {
        TakeEvents(xcb_poll_for_event);
        const auto now = std::chrono::steady_clock::now();
        if (FPointer && !FMaybeMoved && now - FPointerAsked < PointerRecheck &&
            !xcb_connection_has_error(FConn))
            return FPointer;
        const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(FConn, FRoot);
        XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(FConn, cookie, nullptr));
        if (!reply) {
            FPointer.reset();
            return std::nullopt;
        }
        // Events that came in with the reply and were made before the server
        // answered are in the answer already; one made after it is not.
        FMaybeMoved = false;
        FAnswered = cookie.sequence;
        TakeEvents(xcb_poll_for_queued_event);
        FAnswered.reset();
        FPointer = QPoint(reply->root_x, reply->root_y);
        FPointerAsked = now;
        return FPointer;
    }

    // Moves the pointer to `p` on the root; false when the connection has
    // broken.
    bool Warp(QPoint p)
    {
        if (xcb_connection_has_error(FConn))
            return false;
        xcb_warp_pointer(FConn, XCB_NONE, FRoot, 0, 0, 0, 0, int16_t(p.x()), int16_t(p.y()));
        xcb_flush(FConn);
        FMaybeMoved = true;
        return true;
    }

    bool AreaChanged(const QRect &area)
    {
        // Reports that came in with the pointer's reply wait in the queue;
        // later ones, if any, are taken from the socket.
        TakeEvents(xcb_poll_for_event);
        if (xcb_connection_has_error(FConn))
            return true;
        const bool changed = FAllChanged || FChanged.intersects(area);
        FChanged = QRegion();
        FAllChanged = false;
        if (FReported) {
            // Empties the damage, so that the next change is reported again.
            xcb_damage_subtract(FConn, FDamage, XCB_NONE, XCB_NONE);
            xcb_flush(FConn);
            FReported = false;
        }
        return changed;
    }

    // See ScreenDC::WaitForChange. Any move of the pointer and any change
    // on the screen, wherever, ends the wait: either may mean a move. Only
    // where raw motion is reported; without it a resting pointer cannot be
    // told from a moving one.
    bool WaitForChange(std::function<void()> changed)
    {
        FWait = nullptr;
        TakeEvents(xcb_poll_for_event);
        if (!FInputOpcode || xcb_connection_has_error(FConn) || FMaybeMoved || FReported ||
            std::chrono::steady_clock::now() - FWoken < WakeSpacing) {
            CancelWait();
            return false;
        }
        if (!FNotifier) {
            FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConn),
                                                          QSocketNotifier::Read);
            QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                             [this] { CheckWait(); });
        }
        FWait = std::move(changed);
        // Left as it is when already on: switching it wakes the event loop.
        if (!FNotifier->isEnabled())
            FNotifier->setEnabled(true);
        return true;
    }

    void CancelWait()
    {
        FWait = nullptr;
        if (FNotifier)
            FNotifier->setEnabled(false);
    }

private:
    DamageWatch(xcb_connection_t *c, bool shmAvailable) : FConn(c), FShm(c, shmAvailable) {}

    // Asks for the raw motion of every pointing device, where the server
    // has XInput 2.2 (raw events also while another client grabs the
    // pointer).
    void WatchMotion()
    {
        const xcb_query_extension_reply_t *input = xcb_get_extension_data(FConn, &xcb_input_id);
        if (!input || !input->present)
            return;
        XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
            FConn, xcb_input_xi_query_version(FConn, 2, 2), nullptr));
        if (!version || version->major_version < 2 ||
            (version->major_version == 2 && version->minor_version < 2))
            return;
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } select{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
        xcb_generic_error_t *error = xcb_request_check(
            FConn, xcb_input_xi_select_events_checked(FConn, FRoot, 1, &select.head));
        if (error) {
            std::free(error);
            return;
        }
        FInputOpcode = input->major_opcode;
    }

    // Something came on the connection while waiting.
    void CheckWait()
    {
        TakeEvents(xcb_poll_for_event);
        if (!FWait || !(FMaybeMoved || FReported || xcb_connection_has_error(FConn)))
            return;
        const std::function<void()> done = std::move(FWait);
        CancelWait();
        FWoken = std::chrono::steady_clock::now();
        done();  // may start a new wait; nothing of this one is touched after
    }

    // Sorts the events `next` gives: changes of the screen, and motions of
    // the pointer. Anything else counts as a change of the whole screen.
    void TakeEvents(xcb_generic_event_t *(*next)(xcb_connection_t *))
    {
        while (xcb_generic_event_t *event = next(FConn)) {
            const uint8_t type = event->response_type & 0x7F;
            // The server numbers an event with the last request it had
            // handled: one numbered before the pointer's query was made
            // before the answer.
            const bool afterAnswer = !FAnswered || int32_t(event->full_sequence - *FAnswered) >= 0;
            if (type == FEvent) {
                const auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                FChanged +=
                    QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                // A busy screen must not make the region a long list.
                if (FChanged.rectCount() > 16)
                    FChanged = FChanged.boundingRect();
                FReported = true;
                FMaybeMoved = FMaybeMoved || afterAnswer;
            } else if (type == XCB_GE_GENERIC && FInputOpcode &&
                       reinterpret_cast<xcb_ge_generic_event_t *>(event)->extension ==
                           *FInputOpcode) {
                FMaybeMoved = FMaybeMoved || afterAnswer;
            } else {
                FAllChanged = true;
                FReported = true;
                FMaybeMoved = true;
            }
            std::free(event);
        }
    }

    xcb_connection_t *FConn;
    ShmArea FShm;
    xcb_window_t FRoot = 0;
    uint32_t FDamage = 0;
    uint8_t FEvent = 0;
    // Changed since the previous AreaChanged; everything before the first.
    QRegion FChanged;
    bool FAllChanged = true;
    bool FReported = false;  // reports came since the damage was last emptied
    // The XInput extension's opcode when raw motion is reported.
    std::optional<uint8_t> FInputOpcode;
    // The last answer to the pointer's query, when it was asked, and whether
    // the pointer may have moved since.
    std::optional<QPoint> FPointer;
    std::chrono::steady_clock::time_point FPointerAsked;
    bool FMaybeMoved = true;
    // While the events of a query's reply are sorted: its sequence number.
    std::optional<uint32_t> FAnswered;
    // The wait, while there is one, and when the last one ended.
    std::function<void()> FWait;
    std::unique_ptr<QSocketNotifier> FNotifier;  // made at the first wait
    std::chrono::steady_clock::time_point FWoken;
};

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
        const uint32_t bgrx = ToBgrx(xcb_get_image_data(reply.get()));
        // 0x00BBGGRR: red in the low byte.
        return (bgrx >> 16 & 0xFF) | (bgrx & 0xFF00) | (bgrx & 0xFF) << 16;
    }

    void Start(std::function<void(const StartResult &)> done) override
    {
        FWatch = DamageWatch::Create(FRoot, FShm->Available());
        done({});
    }

    void Stop() override { FWatch.reset(); }

    bool WaitForChange(const QRect &area, std::function<void()> changed) override
    {
        Q_UNUSED(area);
        return FWatch && FWatch->WaitForChange(std::move(changed));
    }

    void CancelWait() override
    {
        if (FWatch)
            FWatch->CancelWait();
    }

    bool AreaChanged(const QRect &area) override { return !FWatch || FWatch->AreaChanged(area); }

    QPoint CursorPos() override
    {
        if (FWatch)
            if (const std::optional<QPoint> p = FWatch->CursorPos())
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
};

}  // namespace

X11Display QtX11Display()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    X11Display display;
    display.connection = x11 ? x11->connection() : nullptr;
    if (!display.connection)
        return display;
    // Qt connects to the screen DISPLAY names (":0.1" is the second).
    int number = 0, server = 0;
    char *host = nullptr;
    const QByteArray name = qgetenv("DISPLAY");
    if (!xcb_parse_display(name.constData(), &host, &server, &number))
        number = 0;
    std::free(host);
    auto it = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
    for (int i = 0; i < number && it.rem > 1; ++i)
        xcb_screen_next(&it);
    display.screen = it.data;
    return display;
}

std::unique_ptr<ScreenDC> CreateX11ScreenDC()
{
    const X11Display display = QtX11Display();
    return display ? std::make_unique<X11ScreenDC>(display.connection, display.screen) : nullptr;
}

X11Probe ProbeX11Display(const char *display, int deadlineMs)
{
    // libxcb offers no timeout for the set-up exchange: it runs on a thread
    // of its own, and the caller stops waiting for it at the deadline.
    struct Outcome {
        std::mutex lock;
        std::condition_variable done;
        std::optional<X11Probe> result;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::string name = display ? display : "";
    std::thread([outcome, name, useEnvironment = display == nullptr] {
        int screen = 0;
        xcb_connection_t *c = xcb_connect(useEnvironment ? nullptr : name.c_str(), &screen);
        X11Probe result = X11Probe::NoDisplay;
        if (c && !xcb_connection_has_error(c)) {
            const int screens = xcb_setup_roots_length(xcb_get_setup(c));
            if (screen >= 0 && screen < screens)
                result = X11Probe::Available;
        }
        if (c)
            xcb_disconnect(c);
        const std::lock_guard<std::mutex> hold(outcome->lock);
        outcome->result = result;
        outcome->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(outcome->lock);
    if (!outcome->done.wait_for(hold, std::chrono::milliseconds(deadlineMs),
                                [&] { return outcome->result.has_value(); }))
        return X11Probe::NoAnswer;
    return *outcome->result;
}

}  // namespace platform
