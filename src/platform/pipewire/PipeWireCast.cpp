#include "PipeWireCast.h"
#include "ScreenDC.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Room for this many damage rectangles a buffer; a desktop with more sends
// their bounding box.
constexpr int DamageRegions = 16;

}  // namespace

PipeWireCast::PipeWireCast(int fd, const std::vector<Monitor> &monitors, std::function<void()> news,
                           std::function<void()> ended)
    : FNews(std::move(news)), FEnded(std::move(ended))
{
    // Once a process.
    [[maybe_unused]] static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    FLoop = pw_loop_new(nullptr);
    if (!FLoop) {
        close(fd);
        return;
    }
    // The loop runs on this thread: whenever its fd has something, Qt's
    // event loop lets it dispatch what came, without waiting.
    pw_loop_enter(FLoop);
    FNotifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(FLoop), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                     [this] { pw_loop_iterate(FLoop, 0); });
    FContext = pw_context_new(FLoop, nullptr, 0);
    if (!FContext) {
        close(fd);
        return;
    }
    FCore = pw_context_connect_fd(FContext, fd, nullptr, 0);
    if (FCore) {
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = &PipeWireCast::OnCoreError;
            return e;
        }();
        pw_core_add_listener(FCore, &FCoreListener, &coreEvents, this);
        // The desktop ending a stream shows first as its node going away.
        FRegistry = pw_core_get_registry(FCore, PW_VERSION_REGISTRY, 0);
        if (FRegistry) {
            static const pw_registry_events registryEvents = [] {
                pw_registry_events e{};
                e.version = PW_VERSION_REGISTRY_EVENTS;
                e.global_remove = &PipeWireCast::OnGlobalRemove;
                return e;
            }();
            pw_registry_add_listener(FRegistry, &FRegistryListener, &registryEvents, this);
        }
        FOk = true;
        for (const Monitor &m : monitors)
            FOk = AddStream(m) && FOk;
    }
}

PipeWireCast::~PipeWireCast()
{
    // Nothing is dispatched any more: the callbacks are gone with it.
    FNotifier.reset();
    for (auto &s : FStreams) {
        spa_hook_remove(&s->listener);
        pw_stream_destroy(s->stream);
    }
    if (FRegistry) {
        spa_hook_remove(&FRegistryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy *>(FRegistry));
    }
    if (FCore) {
        spa_hook_remove(&FCoreListener);
        pw_core_disconnect(FCore);
    }
    if (FContext)
        pw_context_destroy(FContext);
    if (FLoop) {
        pw_loop_leave(FLoop);
        pw_loop_destroy(FLoop);
    }
}

QRect PipeWireCast::Geometry() const
{
    QRect all;
    for (const auto &s : FStreams)
        all |= s->Rect();
    return all;
}

bool PipeWireCast::HasPicture() const
{
    for (const auto &s : FStreams)
        if (s->picture)
            return true;
    return false;
}

PipeWireCast::PointerSample PipeWireCast::Pointer() const { return FPointer; }

bool PipeWireCast::TakeChanges(std::span<const QRect> areas) { return FChanges.Take(areas); }

bool PipeWireCast::PeekChanges(std::span<const QRect> areas) const { return FChanges.Peek(areas); }

uint32_t PipeWireCast::Pixel(int x, int y) const
{
    for (const auto &s : FStreams) {
        const QRect r = s->Rect();
        if (s->picture && r.contains(x, y))
            return pipewire::PixelAt(*s->picture, QPoint(x, y) - r.topLeft());
    }
    return CLR_INVALID;
}

void PipeWireCast::Copy(const QRect &area, QImage &out) const
{
    bool covered = false;
    for (const auto &s : FStreams)
        covered = covered || (s->picture && s->Rect().contains(area));
    if (!covered)
        out.fill(0xFF000000u);
    for (const auto &s : FStreams)
        if (s->picture)
            pipewire::CopyPicture(*s->picture, s->Rect(), area, out);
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
    FStreams.push_back(std::move(s));
    return rc >= 0;
}

void PipeWireCast::OnCoreError(void *data, uint32_t id, int, int res, const char *)
{
    // An error of the connection itself, or a broken connection: the
    // sharing cannot go on.
    if (id == PW_ID_CORE || res == -EPIPE)
        static_cast<PipeWireCast *>(data)->FEnded();
}

void PipeWireCast::OnGlobalRemove(void *data, uint32_t id)
{
    auto *self = static_cast<PipeWireCast *>(data);
    for (const auto &s : self->FStreams)
        if (s->monitor.node == id) {
            self->FEnded();
            return;
        }
}

void PipeWireCast::OnStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
{
    auto *s = static_cast<Stream *>(data);
    if (state == PW_STREAM_STATE_STREAMING)
        s->streaming = true;
    // A stream that failed, or was disconnected after it ran: the sharing
    // is over. (A stream that merely pauses ends when its node goes away.)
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
    const std::optional<pipewire::PixelOrder> order = pipewire::OrderOf(info.format);
    // A format we did not offer gives no pictures.
    s->format = {order ? QSize(int(info.size.width), int(info.size.height)) : QSize(),
                 order.value_or(pipewire::PixelOrder::BGRX)};
    s->owner->FChanges.NoteAll();

    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod *params[3];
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
    // Where the desktop tells what changed, a change elsewhere than under
    // the magnifier does not wake it.
    params[2] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(int(sizeof(spa_meta_region) * DamageRegions),
                                 int(sizeof(spa_meta_region)),
                                 int(sizeof(spa_meta_region) * DamageRegions))));
    pw_stream_update_params(s->stream, params, 3);
}

void PipeWireCast::OnRemoveBuffer(void *data, pw_buffer *buffer)
{
    auto *s = static_cast<Stream *>(data);
    if (s->held == buffer) {
        s->held = nullptr;
        s->picture.reset();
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
    bool news = false;
    pw_buffer *old = b;
    const pipewire::Frame frame = pipewire::ReadFrame(*b->buffer, s.format, s.Rect());
    if (frame.pointer && frame.pointer != FPointer.position) {
        FPointer.position = frame.pointer;
        ++FPointer.moves;
        news = true;
    }
    if (frame.pointer || frame.pointerHidden) {
        s.pointerHidden = frame.pointerHidden;
        // Shown while any stream shows it: with two monitors shared, the
        // one the pointer left says none while the other places it.
        const bool shown = std::any_of(FStreams.begin(), FStreams.end(),
                                       [](const auto &t) { return !t->pointerHidden; });
        if (shown != FPointer.shown) {
            FPointer.shown = shown;
            news = true;
        }
    }
    if (frame.picture) {
        old = s.held;
        s.held = b;
        s.picture = frame.picture;
        pipewire::NoteDamage(frame.damage, s.Rect(), FChanges);
        news = true;
    }
    if (old)
        pw_stream_queue_buffer(s.stream, old);
    if (news)
        FNews();
}

}  // namespace platform
