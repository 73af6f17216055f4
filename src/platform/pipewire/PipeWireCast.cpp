#include "PipeWireCast.h"
#include "ScreenDC.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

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

}  // namespace

PipeWireCast::PipeWireCast(int fd, const std::vector<Monitor> &monitors,
                           std::function<void(QPoint)> moved, std::function<void()> ended)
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

PipeWireCast::~PipeWireCast()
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

QRect PipeWireCast::Geometry() const
{
    std::lock_guard lock(FMutex);
    QRect all;
    for (const auto &s : FStreams)
        all |= s->Rect();
    return all;
}

bool PipeWireCast::HasPicture() const
{
    std::lock_guard lock(FMutex);
    for (const auto &s : FStreams)
        if (s->pixels)
            return true;
    return false;
}

std::optional<QPoint> PipeWireCast::Pointer() const
{
    std::lock_guard lock(FMutex);
    return FPointer;
}

uint32_t PipeWireCast::Pixel(int x, int y) const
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

void PipeWireCast::Copy(const QRect &area, QImage &out) const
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
            const uchar *in = s->pixels + qsizetype(y - r.y()) * s->stride + (part.x() - r.x()) * 4;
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

bool PipeWireCast::AddStream(const Monitor &m)
{
    auto s = std::make_unique<Stream>();
    s->owner = this;
    s->monitor = m;
    s->stream = pw_stream_new(FCore, "glimra",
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
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
    const int rc = pw_stream_connect(
        s->stream, PW_DIRECTION_INPUT, m.node,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    std::lock_guard lock(FMutex);
    FStreams.push_back(std::move(s));
    return rc >= 0;
}

void PipeWireCast::OnCoreError(void *data, uint32_t id, int, int, const char *)
{
    // The connection to PipeWire is gone.
    if (id == PW_ID_CORE)
        static_cast<PipeWireCast *>(data)->FEnded();
}

void PipeWireCast::OnStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
{
    auto *s = static_cast<Stream *>(data);
    if (state == PW_STREAM_STATE_STREAMING)
        s->streaming = true;
    // A stream that ran and stopped, or failed: the sharing is over.
    else if (state == PW_STREAM_STATE_ERROR ||
             (state == PW_STREAM_STATE_UNCONNECTED && s->streaming))
        s->owner->FEnded();
}

void PipeWireCast::OnParamChanged(void *data, uint32_t id, const spa_pod *param)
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

void PipeWireCast::OnRemoveBuffer(void *data, pw_buffer *buffer)
{
    auto *s = static_cast<Stream *>(data);
    std::lock_guard lock(s->owner->FMutex);
    if (s->held == buffer) {
        s->held = nullptr;
        s->pixels = nullptr;
    }
}

void PipeWireCast::OnProcess(void *data)
{
    auto *s = static_cast<Stream *>(data);
    while (pw_buffer *b = pw_stream_dequeue_buffer(s->stream))
        s->owner->Take(*s, b);
}

void PipeWireCast::Take(Stream &s, pw_buffer *b)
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

void PipeWireCast::PointerAt(QPoint p)
{
    {
        std::lock_guard lock(FMutex);
        if (FPointer == p)
            return;
        FPointer = p;
    }
    FMoved(p);
}

}  // namespace platform
