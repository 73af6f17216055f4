// The screen as the desktop portal streams it: org.freedesktop.portal.ScreenCast
// over D-Bus for the user's consent and the streams, PipeWire for the
// pictures and the pointer.
//
// Threads: the D-Bus steps run on the GUI thread; each stream's buffers
// arrive on PipeWire's own thread. The newest buffer with a picture is held
// (not given back) until a newer one arrives, so a read copies from it
// directly and only the rectangle it asks for; the two threads share the
// held buffers under one mutex. Pointer moves and the end of a stream are
// posted to the GUI thread.

#include "Portal.h"
#include "ScreenCastToken.h"
#include "ScreenDC.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

namespace {

const QString ScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Source types and cursor modes of the ScreenCast interface.
constexpr uint SourceMonitor = 1;
constexpr uint CursorHidden = 1;
constexpr uint CursorMetadata = 4;
// persist_mode: until the user revokes it, also after a restart.
constexpr uint PersistUntilRevoked = 2;
// restore tokens and persist_mode came with version 4.
constexpr uint PersistVersion = 4;

QString RefusedText() { return QStringLiteral("Screen sharing was not allowed; Go asks again."); }
QString NoPortalText()
{
    return QStringLiteral("This desktop cannot share its screen: it has no screen-cast portal.");
}
QString FailedText() { return QStringLiteral("The desktop could not share its screen."); }
QString NoPointerText()
{
    return QStringLiteral("This desktop does not tell where the pointer is: "
                          "drag from the picture to aim.");
}

// A cursor metadata block with room for a bitmap of w × h pixels. Some
// compositors send 384 × 384 cursors and drop the metadata silently when
// the room is smaller.
constexpr int CursorMetaSize(int w, int h)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + w * h * 4;
}

// 0x00BBGGRR of a stream pixel whose bytes are B, G, R, X (or R, G, B, X
// when `rgb`).
uint32_t ColorOf(uint32_t v, bool rgb)
{
    return rgb ? (v & 0xFFFFFF) : ((v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16);
}

std::once_flag PipeWireInitOnce;

// The streams of one screen-cast session, on PipeWire's thread loop.
class PipeWireCast {
public:
    struct Monitor {
        uint32_t node = 0;
        QPoint position;  // on the desktop
        QSize size;       // as the portal gave it; the stream's own size wins
    };

    // Takes ownership of `fd`, the portal's PipeWire connection. `moved` and
    // `ended` are called on PipeWire's thread.
    PipeWireCast(int fd, const std::vector<Monitor> &monitors, std::function<void(QPoint)> moved,
                 std::function<void()> ended)
        : FMoved(std::move(moved)), FEnded(std::move(ended))
    {
        std::call_once(PipeWireInitOnce, [] { pw_init(nullptr, nullptr); });
        FLoop = pw_thread_loop_new("glimra-screen", nullptr);
        if (!FLoop) {
            close(fd);
            return;
        }
        FContext = pw_context_new(pw_thread_loop_get_loop(FLoop), nullptr, 0);
        if (!FContext || pw_thread_loop_start(FLoop) < 0) {
            close(fd);
            return;
        }
        pw_thread_loop_lock(FLoop);
        FCore = pw_context_connect_fd(FContext, fd, nullptr, 0);
        if (FCore) {
            static const pw_core_events coreEvents = [] {
                pw_core_events e{};
                e.version = PW_VERSION_CORE_EVENTS;
                e.error = &PipeWireCast::OnCoreError;
                return e;
            }();
            pw_core_add_listener(FCore, &FCoreListener, &coreEvents, this);
            FOk = true;
            for (const Monitor &m : monitors)
                FOk = AddStream(m) && FOk;
        }
        pw_thread_loop_unlock(FLoop);
    }

    ~PipeWireCast()
    {
        if (FLoop)
            pw_thread_loop_stop(FLoop);
        // The loop no longer runs: nothing else touches the streams.
        for (auto &s : FStreams) {
            spa_hook_remove(&s->listener);
            pw_stream_destroy(s->stream);
        }
        if (FCore) {
            spa_hook_remove(&FCoreListener);
            pw_core_disconnect(FCore);
        }
        if (FContext)
            pw_context_destroy(FContext);
        if (FLoop)
            pw_thread_loop_destroy(FLoop);
    }

    PipeWireCast(const PipeWireCast &) = delete;
    PipeWireCast &operator=(const PipeWireCast &) = delete;

    bool Ok() const { return FOk; }

    // The desktop as the monitors cover it, in device pixels.
    QRect Geometry() const
    {
        std::lock_guard lock(FMutex);
        QRect all;
        for (const auto &s : FStreams)
            all |= s->Rect();
        return all;
    }

    bool HasPicture() const
    {
        std::lock_guard lock(FMutex);
        for (const auto &s : FStreams)
            if (s->pixels)
                return true;
        return false;
    }

    std::optional<QPoint> Pointer() const
    {
        std::lock_guard lock(FMutex);
        return FPointer;
    }

    uint32_t Pixel(int x, int y) const
    {
        std::lock_guard lock(FMutex);
        for (const auto &s : FStreams) {
            const QRect r = s->Rect();
            if (s->pixels && r.contains(x, y)) {
                uint32_t v;
                std::memcpy(&v, s->pixels + qsizetype(y - r.y()) * s->stride + (x - r.x()) * 4, 4);
                return ColorOf(v, s->rgb);
            }
        }
        return CLR_INVALID;
    }

    // Copies `area` of the desktop into `out` (Format_RGB32, the area's
    // size): B, G, R, X bytes; what no picture covers comes out black.
    void Copy(const QRect &area, QImage &out) const
    {
        std::lock_guard lock(FMutex);
        bool covered = false;
        for (const auto &s : FStreams)
            covered = covered || (s->pixels && s->Rect().contains(area));
        if (!covered)
            out.fill(0xFF000000u);
        for (const auto &s : FStreams) {
            const QRect r = s->Rect();
            const QRect part = r.intersected(area);
            if (!s->pixels || part.isEmpty())
                continue;
            const size_t bytes = size_t(part.width()) * 4;
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const uchar *in =
                    s->pixels + qsizetype(y - r.y()) * s->stride + (part.x() - r.x()) * 4;
                uchar *to = out.scanLine(y - area.y()) + (part.x() - area.x()) * 4;
                if (!s->rgb) {
                    std::memcpy(to, in, bytes);
                    continue;
                }
                const auto *src = reinterpret_cast<const uint32_t *>(in);
                auto *dst = reinterpret_cast<uint32_t *>(to);
                for (int x = 0; x < part.width(); ++x) {
                    const uint32_t v = src[x];
                    dst[x] = (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
                }
            }
        }
    }

private:
    struct Stream {
        PipeWireCast *owner = nullptr;
        pw_stream *stream = nullptr;
        spa_hook listener{};
        Monitor monitor;
        // Negotiated on PipeWire's thread, read under the mutex.
        QSize frameSize;
        bool rgb = false;  // R, G, B byte order instead of B, G, R
        // The held buffer and where its picture lies.
        pw_buffer *held = nullptr;
        const uchar *pixels = nullptr;
        qsizetype stride = 0;
        bool streaming = false;

        QRect Rect() const
        {
            return QRect(monitor.position, frameSize.isValid() ? frameSize : monitor.size);
        }
    };

    bool AddStream(const Monitor &m)
    {
        auto s = std::make_unique<Stream>();
        s->owner = this;
        s->monitor = m;
        s->stream =
            pw_stream_new(FCore, "glimra",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!s->stream)
            return false;
        static const pw_stream_events streamEvents = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PipeWireCast::OnStateChanged;
            e.param_changed = &PipeWireCast::OnParamChanged;
            e.remove_buffer = &PipeWireCast::OnRemoveBuffer;
            e.process = &PipeWireCast::OnProcess;
            return e;
        }();
        pw_stream_add_listener(s->stream, &s->listener, &streamEvents, s.get());

        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_rectangle size{uint32_t(std::max(1, m.size.width())),
                                 uint32_t(std::max(1, m.size.height()))};
        const spa_rectangle minSize{1, 1}, maxSize{16384, 16384};
        const spa_fraction rate{30, 1}, minRate{0, 1}, maxRate{1000, 1};
        const spa_pod *params[1];
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
        const int rc = pw_stream_connect(
            s->stream, PW_DIRECTION_INPUT, m.node,
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        std::lock_guard lock(FMutex);
        FStreams.push_back(std::move(s));
        return rc >= 0;
    }

    static void OnCoreError(void *data, uint32_t id, int, int, const char *)
    {
        // The connection to PipeWire is gone.
        if (id == PW_ID_CORE)
            static_cast<PipeWireCast *>(data)->FEnded();
    }

    static void OnStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
    {
        auto *s = static_cast<Stream *>(data);
        if (state == PW_STREAM_STATE_STREAMING)
            s->streaming = true;
        // A stream that ran and stopped, or failed: the sharing is over.
        else if (state == PW_STREAM_STATE_ERROR ||
                 (state == PW_STREAM_STATE_UNCONNECTED && s->streaming))
            s->owner->FEnded();
    }

    static void OnParamChanged(void *data, uint32_t id, const spa_pod *param)
    {
        auto *s = static_cast<Stream *>(data);
        if (!param || id != SPA_PARAM_Format)
            return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
            mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        {
            std::lock_guard lock(s->owner->FMutex);
            s->frameSize = QSize(int(info.size.width), int(info.size.height));
            s->rgb = info.format == SPA_VIDEO_FORMAT_RGBx || info.format == SPA_VIDEO_FORMAT_RGBA;
        }

        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod *params[2];
        // Shared memory only: the pictures are read by the processor.
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        params[1] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(512, 512), CursorMetaSize(1, 1),
                                     CursorMetaSize(1024, 1024))));
        pw_stream_update_params(s->stream, params, 2);
    }

    static void OnRemoveBuffer(void *data, pw_buffer *buffer)
    {
        auto *s = static_cast<Stream *>(data);
        std::lock_guard lock(s->owner->FMutex);
        if (s->held == buffer) {
            s->held = nullptr;
            s->pixels = nullptr;
        }
    }

    static void OnProcess(void *data)
    {
        auto *s = static_cast<Stream *>(data);
        while (pw_buffer *b = pw_stream_dequeue_buffer(s->stream))
            s->owner->Take(*s, b);
    }

    // One buffer of stream `s`: its pointer position is noted, and if it
    // carries a picture it becomes the held buffer and the one held before
    // goes back to the stream.
    void Take(Stream &s, pw_buffer *b)
    {
        spa_buffer *buf = b->buffer;
        if (auto *cursor = static_cast<spa_meta_cursor *>(
                spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
            // Id 0: the pointer is not on this monitor.
            if (spa_meta_cursor_is_valid(cursor))
                PointerAt(s.monitor.position + QPoint(cursor->position.x, cursor->position.y));
        }

        const uchar *pixels = nullptr;
        qsizetype stride = 0;
        if (buf->n_datas >= 1 && buf->datas[0].data && buf->datas[0].chunk) {
            const spa_data &d = buf->datas[0];
            const spa_chunk &c = *d.chunk;
            std::lock_guard lock(FMutex);
            const QSize size = s.frameSize;
            stride = c.stride > 0 ? c.stride : qsizetype(size.width()) * 4;
            // The picture must lie wholly inside the mapped memory.
            const qsizetype need =
                size.isValid() ? stride * (size.height() - 1) + qsizetype(size.width()) * 4 : 0;
            if (size.isValid() && !(c.flags & SPA_CHUNK_FLAG_CORRUPTED) && c.size > 0 &&
                stride >= qsizetype(size.width()) * 4 && c.offset <= d.maxsize &&
                need <= qsizetype(d.maxsize - c.offset))
                pixels = static_cast<const uchar *>(d.data) + c.offset;
        }
        if (!pixels) {
            pw_stream_queue_buffer(s.stream, b);
            return;
        }
        pw_buffer *old = nullptr;
        {
            std::lock_guard lock(FMutex);
            old = s.held;
            s.held = b;
            s.pixels = pixels;
            s.stride = stride;
        }
        if (old)
            pw_stream_queue_buffer(s.stream, old);
    }

    void PointerAt(QPoint p)
    {
        {
            std::lock_guard lock(FMutex);
            if (FPointer == p)
                return;
            FPointer = p;
        }
        FMoved(p);
    }

    pw_thread_loop *FLoop = nullptr;
    pw_context *FContext = nullptr;
    pw_core *FCore = nullptr;
    spa_hook FCoreListener{};
    bool FOk = false;
    std::vector<std::unique_ptr<Stream>> FStreams;
    mutable std::mutex FMutex;
    std::optional<QPoint> FPointer;
    std::function<void(QPoint)> FMoved;
    std::function<void()> FEnded;
};

class PortalScreenDC final : public ScreenDC {
public:
    PortalScreenDC() : FBus(portal::ConnectSessionBus()) {}

    ~PortalScreenDC() override
    {
        Close(true);
        portal::DisconnectSessionBus(FBus);
    }

    void Start(std::function<void(const StartResult &)> done) override
    {
        Close(false);
        FDone = std::move(done);
        FToken = LoadScreenCastToken();
        FAskedWithoutToken = FToken.isEmpty();
        if (!FBus.isConnected()) {
            Finish({StartResult::Failed, NoPortalText()});
            return;
        }
        const int generation = FGeneration;
        portal::GetProperties(
            FBus, ScreenCastInterface, &FContext,
            [this, generation](bool offered, const QVariantMap &properties) {
                if (generation != FGeneration)
                    return;
                if (!offered) {
                    Finish({StartResult::Failed, NoPortalText()});
                    return;
                }
                FVersion = properties.value(QStringLiteral("version")).toUInt();
                FCursorModes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
                CreateSession();
            });
    }

    void Stop() override { Close(false); }

    bool HasPicture() const override { return FCast && FCast->HasPicture(); }

    bool KnowsPointer() const override { return FCast && FPointerKnown; }

    QPoint CursorPos() override
    {
        if (FCast && FPointerKnown) {
            if (const auto p = FCast->Pointer())
                FLastPointer = *p;
            return FLastPointer;
        }
        // The desktop does not tell: where the pointer was last seen over
        // this program's windows (or dragged from them).
        return QCursor::pos();
    }

    // The screen-cast portal gives no way to move the pointer: it stays
    // where the user put it.
    void SetCursorPos(QPoint) override {}

    const char *ReadMethod() const override { return "portal"; }

    QRect Geometry() const override { return FCast ? FCast->Geometry() : QRect(); }

protected:
    uint32_t ReadPixel(int32_t x, int32_t y) override
    {
        return FCast ? FCast->Pixel(x, y) : CLR_INVALID;
    }

    PixelView Fetch(const QRect &area) override
    {
        if (!FCast || !FCast->HasPicture())
            return {};
        // One buffer of the largest area asked for, reused.
        if (FCopy.width() < area.width() || FCopy.height() < area.height())
            FCopy = QImage(std::max(area.width(), FCopy.width()),
                           std::max(area.height(), FCopy.height()), QImage::Format_RGB32);
        QImage view(FCopy.bits(), area.width(), area.height(), FCopy.bytesPerLine(),
                    QImage::Format_RGB32);
        FCast->Copy(area, view);
        return {FCopy.constBits(), FCopy.bytesPerLine(), area};
    }

private:
    void CreateSession()
    {
        QVariantMap options{
            {QStringLiteral("session_handle_token"), portal::NewToken("glimra_screen")}};
        Ask(QStringLiteral("CreateSession"), {options}, [this](const QVariantMap &results) {
            // Some portals give the handle as a string, some as a path.
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            FSession = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                           ? handle.value<QDBusObjectPath>().path()
                           : handle.toString();
            if (FSession.isEmpty()) {
                Finish({StartResult::Failed, FailedText()});
                return;
            }
            const int generation = FGeneration;
            FWatch = std::make_unique<portal::SessionWatch>(FBus, FSession, [this, generation] {
                if (generation == FGeneration)
                    SessionClosed();
            });
            SelectSources();
        });
    }

    void SelectSources()
    {
        FPointerKnown = FCursorModes & CursorMetadata;
        QVariantMap options{
            {QStringLiteral("types"), SourceMonitor},
            {QStringLiteral("multiple"), true},
            {QStringLiteral("cursor_mode"), FPointerKnown ? CursorMetadata : CursorHidden},
        };
        if (FVersion >= PersistVersion) {
            options.insert(QStringLiteral("persist_mode"), PersistUntilRevoked);
            if (!FToken.isEmpty())
                options.insert(QStringLiteral("restore_token"), FToken);
        }
        Ask(QStringLiteral("SelectSources"),
            {QVariant::fromValue(QDBusObjectPath(FSession)), options},
            [this](const QVariantMap &) { StartCast(); });
    }

    void StartCast()
    {
        Ask(QStringLiteral("Start"),
            {QVariant::fromValue(QDBusObjectPath(FSession)), QString(), QVariantMap()},
            [this](const QVariantMap &results) {
                FMonitors = Monitors(results.value(QStringLiteral("streams")));
                const QString token = results.value(QStringLiteral("restore_token")).toString();
                if (!token.isEmpty() && token != FToken)
                    SaveScreenCastToken(token);
                if (FMonitors.empty()) {
                    Finish({StartResult::Failed, FailedText()});
                    return;
                }
                OpenPipeWire();
            });
    }

    void OpenPipeWire()
    {
        QDBusMessage message = QDBusMessage::createMethodCall(portal::Service, portal::DesktopPath,
                                                              ScreenCastInterface,
                                                              QStringLiteral("OpenPipeWireRemote"));
        message.setArguments({QVariant::fromValue(QDBusObjectPath(FSession)), QVariantMap()});
        auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(message), &FContext);
        const int generation = FGeneration;
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, &FContext,
            [this, generation](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (generation != FGeneration)
                    return;
                QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                const int fd = reply.isError() || !reply.value().isValid()
                                   ? -1
                                   : fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
                if (fd < 0) {
                    Finish({StartResult::Failed, FailedText()});
                    return;
                }
                FCast = std::make_unique<PipeWireCast>(
                    fd, FMonitors, [this, generation](QPoint) { PostMove(generation); },
                    [this, generation] { PostEnded(generation); });
                if (!FCast->Ok()) {
                    FCast.reset();
                    Finish({StartResult::Failed, FailedText()});
                    return;
                }
                Finish({});
                if (!FPointerKnown && OnNotice)
                    OnNotice(NoPointerText());
            });
    }

    // Calls a ScreenCast method that answers through a Request; `next` runs
    // on success. A refusal or a failure ends the start.
    void Ask(const QString &method, QVariantList args,
             std::function<void(const QVariantMap &)> next)
    {
        const int generation = FGeneration;
        DropRequest();
        FRequest = new portal::Request(
            FBus, ScreenCastInterface, method, std::move(args),
            [this, generation, next = std::move(next)](uint response, const QVariantMap &results) {
                if (generation != FGeneration)
                    return;
                if (response == portal::ResponseSuccess)
                    next(results);
                else
                    Refused(response);
            });
        FRequest->setParent(&FContext);
    }

    void Refused(uint response)
    {
        // A stored answer that led to a question or an error is stale: it is
        // dropped, and after an error the question is asked afresh, once.
        if (!FToken.isEmpty()) {
            DropScreenCastToken();
            FToken.clear();
            if (response != portal::ResponseCancelled && !FAskedWithoutToken) {
                auto done = std::move(FDone);
                Close(false);
                FDone = std::move(done);
                FAskedWithoutToken = true;
                CreateSession();
                return;
            }
        }
        Finish({response == portal::ResponseCancelled ? StartResult::Refused : StartResult::Failed,
                response == portal::ResponseCancelled ? RefusedText() : FailedText()});
    }

    // Ends the start: on failure everything taken so far is given back.
    void Finish(const StartResult &result)
    {
        auto done = std::move(FDone);
        FDone = nullptr;
        if (result.code != StartResult::Started)
            Close(false);
        if (done)
            done(result);
    }

    void SessionClosed()
    {
        FSessionClosedByDesktop = true;
        Ended();
    }

    void Ended()
    {
        const bool started = FCast != nullptr;
        const bool starting = bool(FDone);
        if (starting) {
            Finish({StartResult::Failed, FailedText()});
            return;
        }
        Close(false);
        if (started && OnEnded)
            OnEnded();
    }

    void PostMove(int generation)
    {
        if (FMovePosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            &FContext,
            [this, generation] {
                FMovePosted = false;
                if (generation != FGeneration || !FCast)
                    return;
                if (const auto p = FCast->Pointer()) {
                    FLastPointer = *p;
                    if (OnPointerMoved)
                        OnPointerMoved(*p);
                }
            },
            Qt::QueuedConnection);
    }

    void PostEnded(int generation)
    {
        QMetaObject::invokeMethod(
            &FContext,
            [this, generation] {
                if (generation == FGeneration)
                    Ended();
            },
            Qt::QueuedConnection);
    }

    static std::vector<PipeWireCast::Monitor> Monitors(const QVariant &streams)
    {
        std::vector<PipeWireCast::Monitor> monitors;
        if (streams.userType() != qMetaTypeId<QDBusArgument>())
            return monitors;
        const QDBusArgument arg = streams.value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::ArrayType)
            return monitors;
        arg.beginArray();
        while (!arg.atEnd()) {
            PipeWireCast::Monitor m;
            QVariantMap properties;
            arg.beginStructure();
            arg >> m.node >> properties;
            arg.endStructure();
            const auto pair = [&](const char *key) {
                QPoint p;
                const QVariant v = properties.value(QLatin1String(key));
                if (v.userType() == qMetaTypeId<QDBusArgument>()) {
                    const QDBusArgument a = v.value<QDBusArgument>();
                    int x = 0, y = 0;
                    a.beginStructure();
                    a >> x >> y;
                    a.endStructure();
                    p = QPoint(x, y);
                }
                return p;
            };
            m.position = pair("position");
            const QPoint size = pair("size");
            m.size = QSize(size.x(), size.y());
            monitors.push_back(m);
        }
        arg.endArray();
        return monitors;
    }

    void DropRequest()
    {
        if (FRequest) {
            FRequest->Close();
            FRequest->deleteLater();
            FRequest = nullptr;
        }
    }

    // Gives back everything: the pending request, the streams, the session.
    void Close(bool atExit)
    {
        ++FGeneration;
        FDone = nullptr;
        if (FRequest) {
            // With a session, closing it withdraws the request as well.
            if (!FSession.isEmpty() && !FSessionClosedByDesktop)
                FRequest->Abandon();
            else
                FRequest->Close(atExit);
            if (atExit)
                delete FRequest.data();
            else
                FRequest->deleteLater();
            FRequest = nullptr;
        }
        FCast.reset();
        FWatch.reset();
        if (!FSessionClosedByDesktop)
            portal::CloseSession(FBus, FSession, atExit);
        FSession.clear();
        FSessionClosedByDesktop = false;
        FMonitors.clear();
    }

    QDBusConnection FBus;
    // Owns the requests and the queued calls from PipeWire's thread; what
    // is queued dies with it.
    QObject FContext;
    QPointer<portal::Request> FRequest;
    std::unique_ptr<portal::SessionWatch> FWatch;
    std::unique_ptr<PipeWireCast> FCast;
    std::function<void(const StartResult &)> FDone;
    QString FSession;
    bool FSessionClosedByDesktop = false;
    QString FToken;
    bool FAskedWithoutToken = false;
    uint FVersion = 0;
    uint FCursorModes = 0;
    bool FPointerKnown = false;
    QPoint FLastPointer;
    std::vector<PipeWireCast::Monitor> FMonitors;
    QImage FCopy;
    std::atomic<bool> FMovePosted{false};
    // Counts starts and stops: answers and posts of an earlier one are
    // recognised and dropped.
    int FGeneration = 0;
};

}  // namespace

std::unique_ptr<ScreenDC> CreatePortalScreenDC() { return std::make_unique<PortalScreenDC>(); }

}  // namespace platform
