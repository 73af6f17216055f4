#include "PipeWireSource.h"

#include "Pattern.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

namespace fakeportal {

namespace {

// Room for the largest pointer bitmap a compositor sends (mutter asks for up
// to 384 × 384; with too little room the metadata silently disappears).
constexpr uint32_t CursorMetaSize(uint32_t w, uint32_t h)
{
    return uint32_t(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + w * h * 4;
}
constexpr int CursorBitmapSize = 16;
// Room for this many damage rectangles a frame.
constexpr int DamageRegions = 4;
// The hotspot of the bitmap in the frame that carries one; frames without a
// bitmap report 0,0, as the measured compositor does.
constexpr int CursorHotspot = 1;
// At most 30 frames a second.
constexpr uint64_t FrameIntervalNs = 1000000000ull / 30;
// A new consumer gets frames (with the pointer's bitmap) for this long, not
// just one: the first buffer can go out before the consumer's side of the
// link runs, and on a still screen nothing else would follow.
constexpr uint64_t SettleNs = 500000000ull;

uint64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

spa_video_format SpaFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat::BGRA:
        return SPA_VIDEO_FORMAT_BGRA;
    case PixelFormat::RGBx:
        return SPA_VIDEO_FORMAT_RGBx;
    case PixelFormat::RGBA:
        return SPA_VIDEO_FORMAT_RGBA;
    case PixelFormat::BGRx:
        break;
    }
    return SPA_VIDEO_FORMAT_BGRx;
}

}  // namespace

// One node: the monitor's picture, built once and painted on by the test,
// copied into each buffer.
class VideoStream {
public:
    VideoStream(PipeWireSource *owner, const Monitor &monitor, const StreamSettings &settings)
        : FOwner(owner), FMonitor(monitor), FSettings(settings)
    {
        FStride = uint32_t(monitor.width) * 4 + settings.stridePadding;
        FFrame.assign(size_t(FStride) * size_t(monitor.height), 0xA5);  // padding: junk
        for (int j = 0; j < monitor.height; ++j)
            for (int i = 0; i < monitor.width; ++i)
                Put(i, j, testsupport::PatternRgb(monitor.x + i, monitor.y + j));
    }

    // Sets the pixel (i, j) of the monitor to `rgb` (0x00RRGGBB).
    void Put(int i, int j, uint32_t rgb)
    {
        const bool rgbOrder =
            FSettings.format == PixelFormat::RGBx || FSettings.format == PixelFormat::RGBA;
        const bool alpha =
            FSettings.format == PixelFormat::BGRA || FSettings.format == PixelFormat::RGBA;
        const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
        uint8_t *p = FFrame.data() + size_t(j) * FStride + size_t(i) * 4;
        p[0] = rgbOrder ? r : b;
        p[1] = g;
        p[2] = rgbOrder ? b : r;
        // The x byte is undefined in the x formats: 0 here, so a reader
        // that takes it for alpha shows it.
        p[3] = alpha ? 0xFF : 0x00;
    }

    // Fills the part of the desktop rectangle that lies on this monitor;
    // false when none does.
    bool Paint(int x, int y, int width, int height, uint32_t rgb)
    {
        const int left = std::max(x, FMonitor.x), top = std::max(y, FMonitor.y);
        const int right = std::min(x + width, FMonitor.x + FMonitor.width);
        const int bottom = std::min(y + height, FMonitor.y + FMonitor.height);
        if (left >= right || top >= bottom)
            return false;
        for (int j = top; j < bottom; ++j)
            for (int i = left; i < right; ++i)
                Put(i - FMonitor.x, j - FMonitor.y, rgb);
        FDamage.push_back(spa_region{{left - FMonitor.x, top - FMonitor.y},
                                     {uint32_t(right - left), uint32_t(bottom - top)}});
        FDirty = true;
        return true;
    }

    ~VideoStream()
    {
        if (FStream) {
            spa_hook_remove(&FListener);
            pw_stream_destroy(FStream);
        }
    }

    bool Connect(pw_core *core, int index, std::string &error)
    {
        const std::string name = "glimra-test-monitor-" + std::to_string(index);
        FDamage.push_back(
            spa_region{{0, 0}, {uint32_t(FMonitor.width), uint32_t(FMonitor.height)}});
        pw_properties *props = pw_properties_new(
            PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
            "Source", PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_NODE_NAME, name.c_str(), nullptr);
        FStream = pw_stream_new(core, name.c_str(), props);
        if (!FStream) {
            error = "pw_stream_new failed";
            return false;
        }
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &VideoStream::OnStateChanged;
            e.param_changed = &VideoStream::OnParamChanged;
            e.process = &VideoStream::OnProcess;
            return e;
        }();
        pw_stream_add_listener(FStream, &FListener, &events, this);

        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_rectangle size =
            SPA_RECTANGLE(uint32_t(FMonitor.width), uint32_t(FMonitor.height));
        const spa_fraction variable = SPA_FRACTION(0, 1);
        const spa_fraction maxRate = SPA_FRACTION(30, 1), minRate = SPA_FRACTION(1, 1);
        const spa_pod *params[1];
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_Id(SpaFormat(FSettings.format)), SPA_FORMAT_VIDEO_size,
            SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&variable),
            SPA_FORMAT_VIDEO_maxFramerate,
            SPA_POD_CHOICE_RANGE_Fraction(&maxRate, &minRate, &maxRate)));
        const int res = pw_stream_connect(
            FStream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        if (res < 0) {
            error = std::string("pw_stream_connect: ") + strerror(-res);
            return false;
        }
        return true;
    }

    static void OnStateChanged(void *data, pw_stream_state, pw_stream_state state,
                               const char *error)
    {
        auto *self = static_cast<VideoStream *>(data);
        if (state == PW_STREAM_STATE_ERROR) {
            self->FFailed = true;
            self->FError = error ? error : "stream error";
        }
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
            self->FNodeId = pw_stream_get_node_id(self->FStream);
        const bool streaming = state == PW_STREAM_STATE_STREAMING;
        if (streaming && !self->FStreaming) {
            // A new consumer: it gets a first frame, with the bitmap.
            self->FDirty = true;
            self->FBitmapSent = false;
            self->FStreamingSinceNs = NowNs();
            self->FOwner->ScheduleLocked();
        }
        self->FStreaming = streaming;
        pw_thread_loop_signal(self->FOwner->FLoop, false);
    }

    static void OnParamChanged(void *data, uint32_t id, const spa_pod *param)
    {
        auto *self = static_cast<VideoStream *>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod *params[4];
        uint32_t n = 0;
        const int frameSize = int(self->FFrame.size());
        params[n++] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(frameSize), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(int(self->FStride)), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        params[n++] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
            SPA_POD_Int(int(sizeof(spa_meta_header)))));
        if (self->FSettings.cursorMetadata)
            params[n++] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
                SPA_POD_CHOICE_RANGE_Int(int(CursorMetaSize(512, 512)), int(CursorMetaSize(1, 1)),
                                         int(CursorMetaSize(512, 512)))));
        if (self->FSettings.damage)
            params[n++] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
                SPA_POD_CHOICE_RANGE_Int(int(sizeof(spa_meta_region) * DamageRegions),
                                         int(sizeof(spa_meta_region)),
                                         int(sizeof(spa_meta_region) * DamageRegions))));
        pw_stream_update_params(self->FStream, params, n);
    }

    static void OnProcess(void *data)
    {
        auto *self = static_cast<VideoStream *>(data);
        pw_buffer *b = pw_stream_dequeue_buffer(self->FStream);
        if (!b) {
            // Every buffer is still with the consumer: try again later.
            self->FOwner->ScheduleLocked();
            return;
        }
        spa_buffer *buf = b->buffer;
        spa_data &d = buf->datas[0];
        const uint32_t size = uint32_t(self->FFrame.size());
        if (d.data && d.maxsize >= size) {
            memcpy(d.data, self->FFrame.data(), size);
            d.chunk->offset = 0;
            d.chunk->size = size;
            d.chunk->stride = int32_t(self->FStride);
            d.chunk->flags = SPA_CHUNK_FLAG_NONE;
        } else {
            d.chunk->size = 0;
            d.chunk->flags = SPA_CHUNK_FLAG_CORRUPTED;
        }
        if (auto *h = static_cast<spa_meta_header *>(
                spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)))) {
            h->flags = 0;
            h->offset = 0;
            h->pts = int64_t(NowNs());
            h->dts_offset = 0;
            h->seq = self->FSeq++;
        }
        if (self->FSettings.cursorMetadata)
            self->FillCursor(buf);
        self->FillDamage(buf);
        pw_stream_queue_buffer(self->FStream, b);
        self->FDirty = self->Settling();
        if (self->FDirty)
            self->FOwner->ScheduleLocked();
    }

    bool Settling() const { return NowNs() - FStreamingSinceNs < SettleNs; }

    // What changed since the last frame: the rectangles painted since, all
    // of the monitor while a new consumer settles; their bounding box when
    // they do not fit.
    void FillDamage(spa_buffer *buf)
    {
        if (Settling())
            FDamage.assign(
                1, spa_region{{0, 0}, {uint32_t(FMonitor.width), uint32_t(FMonitor.height)}});
        spa_meta *meta = spa_buffer_find_meta(buf, SPA_META_VideoDamage);
        if (meta && meta->size >= sizeof(spa_meta_region)) {
            const size_t room = meta->size / sizeof(spa_meta_region);
            auto *regions = static_cast<spa_meta_region *>(meta->data);
            if (FDamage.size() > room) {
                int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
                for (const spa_region &r : FDamage) {
                    x0 = std::min(x0, r.position.x);
                    y0 = std::min(y0, r.position.y);
                    x1 = std::max(x1, r.position.x + int(r.size.width));
                    y1 = std::max(y1, r.position.y + int(r.size.height));
                }
                FDamage.assign(1, spa_region{{x0, y0}, {uint32_t(x1 - x0), uint32_t(y1 - y0)}});
            }
            for (size_t i = 0; i < room; ++i)
                regions[i].region = i < FDamage.size() ? FDamage[i] : spa_region{};
        }
        FDamage.clear();
    }

    void FillCursor(spa_buffer *buf)
    {
        spa_meta *meta = spa_buffer_find_meta(buf, SPA_META_Cursor);
        if (!meta || meta->size < sizeof(spa_meta_cursor))
            return;
        auto *c = static_cast<spa_meta_cursor *>(meta->data);
        const int px = FOwner->FPointerX, py = FOwner->FPointerY;
        if (!FMonitor.Contains(px, py)) {
            c->id = 0;
            c->bitmap_offset = 0;
            FBitmapSent = false;  // the pointer that comes back brings its bitmap
            return;
        }
        c->id = 1;
        c->flags = 0;
        c->position.x = px - FMonitor.x;
        c->position.y = py - FMonitor.y;
        c->hotspot.x = 0;
        c->hotspot.y = 0;
        c->bitmap_offset = 0;
        if ((FBitmapSent && !Settling()) ||
            meta->size < CursorMetaSize(CursorBitmapSize, CursorBitmapSize))
            return;
        c->hotspot.x = CursorHotspot;
        c->hotspot.y = CursorHotspot;
        c->bitmap_offset = sizeof(spa_meta_cursor);
        auto *bitmap = SPA_PTROFF(c, c->bitmap_offset, spa_meta_bitmap);
        bitmap->format = SPA_VIDEO_FORMAT_RGBA;
        bitmap->size.width = CursorBitmapSize;
        bitmap->size.height = CursorBitmapSize;
        bitmap->stride = CursorBitmapSize * 4;
        bitmap->offset = sizeof(spa_meta_bitmap);
        auto *pixels = SPA_PTROFF(bitmap, bitmap->offset, uint8_t);
        // A black arrow with a white edge on a transparent ground.
        for (int y = 0; y < CursorBitmapSize; ++y)
            for (int x = 0; x < CursorBitmapSize; ++x) {
                uint8_t *p = pixels + (y * CursorBitmapSize + x) * 4;
                const bool inside = x <= y && x + y / 2 < CursorBitmapSize;
                const bool edge = inside && (x == 0 || x == y || x + y / 2 == CursorBitmapSize - 1);
                const uint8_t v = edge ? 0xFF : 0x00;
                p[0] = p[1] = p[2] = v;
                p[3] = inside ? 0xFF : 0x00;
            }
        FBitmapSent = true;
    }

    PipeWireSource *FOwner;
    Monitor FMonitor;
    StreamSettings FSettings;
    pw_stream *FStream = nullptr;
    spa_hook FListener{};
    std::vector<uint8_t> FFrame;
    uint32_t FStride = 0;
    uint32_t FNodeId = SPA_ID_INVALID;
    bool FStreaming = false;
    bool FDirty = false;
    bool FFailed = false;
    bool FBitmapSent = false;
    uint64_t FStreamingSinceNs = 0;
    uint64_t FSeq = 0;
    std::string FError;
    // Painted since the last frame, in the monitor's pixels.
    std::vector<spa_region> FDamage;
};

namespace {

struct ClientWatch {
    pw_thread_loop *loop = nullptr;
    std::string name;
    bool found = false;
};

void OnGlobal(void *data, uint32_t, uint32_t, const char *type, uint32_t, const spa_dict *props)
{
    auto *watch = static_cast<ClientWatch *>(data);
    if (strcmp(type, PW_TYPE_INTERFACE_Client) != 0 || !props)
        return;
    const char *app = spa_dict_lookup(props, PW_KEY_APP_NAME);
    if (app && watch->name == app) {
        watch->found = true;
        pw_thread_loop_signal(watch->loop, false);
    }
}

// The links PipeWire lists, as (output node, input node), until the answer
// to a sync request comes.
struct LinkWatch {
    pw_thread_loop *loop = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> links;
    int seq = -1;
    bool done = false;
};

void OnLinkGlobal(void *data, uint32_t, uint32_t, const char *type, uint32_t, const spa_dict *props)
{
    auto *watch = static_cast<LinkWatch *>(data);
    if (strcmp(type, PW_TYPE_INTERFACE_Link) != 0 || !props)
        return;
    const char *output = spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE);
    const char *input = spa_dict_lookup(props, PW_KEY_LINK_INPUT_NODE);
    if (output && input)
        watch->links.emplace_back(uint32_t(strtoul(output, nullptr, 10)),
                                  uint32_t(strtoul(input, nullptr, 10)));
}

void OnSyncDone(void *data, uint32_t id, int seq)
{
    auto *watch = static_cast<LinkWatch *>(data);
    if (id == PW_ID_CORE && seq == watch->seq) {
        watch->done = true;
        pw_thread_loop_signal(watch->loop, false);
    }
}

}  // namespace

PipeWireSource::PipeWireSource() { pw_init(nullptr, nullptr); }

PipeWireSource::~PipeWireSource()
{
    if (FLoop) {
        pw_thread_loop_lock(FLoop);
        FStreams.clear();
        if (FTimer)
            pw_loop_destroy_source(pw_thread_loop_get_loop(FLoop), FTimer);
        if (FCore)
            pw_core_disconnect(FCore);
        pw_thread_loop_unlock(FLoop);
        pw_thread_loop_stop(FLoop);
        if (FContext)
            pw_context_destroy(FContext);
        pw_thread_loop_destroy(FLoop);
    }
    pw_deinit();
}

bool PipeWireSource::Start(const std::string &sessionManager, int timeoutMs, std::string &error)
{
    FLoop = pw_thread_loop_new("fake-portal-pw", nullptr);
    if (!FLoop) {
        error = "pw_thread_loop_new failed";
        return false;
    }
    FContext = pw_context_new(pw_thread_loop_get_loop(FLoop), nullptr, 0);
    if (!FContext || pw_thread_loop_start(FLoop) < 0) {
        error = "no PipeWire context";
        return false;
    }
    pw_thread_loop_lock(FLoop);
    FCore = pw_context_connect(FContext, nullptr, 0);
    if (!FCore) {
        pw_thread_loop_unlock(FLoop);
        error = std::string("cannot connect to PipeWire: ") + strerror(errno);
        return false;
    }
    FTimer = pw_loop_add_timer(pw_thread_loop_get_loop(FLoop), &PipeWireSource::OnTimer, this);

    ClientWatch watch{FLoop, sessionManager, false};
    pw_registry *registry = pw_core_get_registry(FCore, PW_VERSION_REGISTRY, 0);
    spa_hook hook{};
    static const pw_registry_events events = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = OnGlobal;
        return e;
    }();
    pw_registry_add_listener(registry, &hook, &events, &watch);
    timespec deadline{};
    pw_thread_loop_get_time(FLoop, &deadline, int64_t(timeoutMs) * 1000000);
    while (!watch.found)
        if (pw_thread_loop_timed_wait_full(FLoop, &deadline) != 0)
            break;
    spa_hook_remove(&hook);
    pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
    pw_thread_loop_unlock(FLoop);
    if (!watch.found) {
        error = "no " + sessionManager + " on PipeWire within " + std::to_string(timeoutMs) + " ms";
        return false;
    }
    return true;
}

std::vector<uint32_t> PipeWireSource::AddStreams(const std::string &owner,
                                                 const std::vector<Monitor> &monitors,
                                                 const StreamSettings &settings, std::string &error)
{
    std::vector<VideoStream *> added;
    pw_thread_loop_lock(FLoop);
    int index = int(FStreams.size());
    for (const Monitor &m : monitors) {
        auto stream = std::make_unique<VideoStream>(this, m, settings);
        VideoStream *raw = stream.get();
        FStreams.emplace(owner, std::move(stream));
        added.push_back(raw);
        if (!raw->Connect(FCore, index++, error))
            break;
    }
    std::vector<uint32_t> ids;
    if (error.empty()) {
        timespec deadline{};
        pw_thread_loop_get_time(FLoop, &deadline, 5000 * int64_t(1000000));
        for (;;) {
            bool waiting = false;
            for (VideoStream *s : added) {
                if (s->FFailed) {
                    error = "stream failed: " + s->FError;
                    break;
                }
                waiting = waiting || s->FNodeId == SPA_ID_INVALID;
            }
            if (!error.empty() || !waiting)
                break;
            if (pw_thread_loop_timed_wait_full(FLoop, &deadline) != 0) {
                error = "PipeWire did not register the stream within 5 s";
                break;
            }
        }
        if (error.empty())
            for (VideoStream *s : added)
                ids.push_back(s->FNodeId);
    }
    pw_thread_loop_unlock(FLoop);
    if (!error.empty())
        RemoveStreams(owner);
    return ids;
}

void PipeWireSource::RemoveStreams(const std::string &owner)
{
    pw_thread_loop_lock(FLoop);
    FStreams.erase(owner);
    pw_thread_loop_unlock(FLoop);
}

int PipeWireSource::DropConsumers(const std::string &owner, int timeoutMs)
{
    pw_thread_loop_lock(FLoop);
    std::vector<uint32_t> ours;
    const auto range = FStreams.equal_range(owner);
    for (auto it = range.first; it != range.second; ++it)
        ours.push_back(it->second->FNodeId);
    LinkWatch watch{FLoop, {}, -1, false};
    pw_registry *registry = pw_core_get_registry(FCore, PW_VERSION_REGISTRY, 0);
    spa_hook registryHook{}, coreHook{};
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = OnLinkGlobal;
        return e;
    }();
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = OnSyncDone;
        return e;
    }();
    pw_registry_add_listener(registry, &registryHook, &registryEvents, &watch);
    pw_core_add_listener(FCore, &coreHook, &coreEvents, &watch);
    timespec deadline{};
    pw_thread_loop_get_time(FLoop, &deadline, int64_t(timeoutMs) * 1000000);
    // Every global is listed before the answer to a sync sent after the
    // registry was asked for.
    const auto sync = [&] {
        watch.done = false;
        watch.seq = pw_core_sync(FCore, PW_ID_CORE, 0);
        while (!watch.done)
            if (pw_thread_loop_timed_wait_full(FLoop, &deadline) != 0)
                return false;
        return true;
    };
    int dropped = -1;
    if (sync()) {
        std::vector<uint32_t> consumers;
        for (const auto &[output, input] : watch.links)
            if (std::find(ours.begin(), ours.end(), output) != ours.end() &&
                std::find(consumers.begin(), consumers.end(), input) == consumers.end())
                consumers.push_back(input);
        for (uint32_t node : consumers)
            pw_registry_destroy(registry, node);
        // Answered once the daemon has done the destroys.
        if (sync())
            dropped = int(consumers.size());
    }
    spa_hook_remove(&coreHook);
    spa_hook_remove(&registryHook);
    pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
    pw_thread_loop_unlock(FLoop);
    return dropped;
}

void PipeWireSource::SetPointer(int x, int y)
{
    pw_thread_loop_lock(FLoop);
    FPointerX = x;
    FPointerY = y;
    for (auto &[owner, stream] : FStreams)
        stream->FDirty = true;
    ScheduleLocked();
    pw_thread_loop_unlock(FLoop);
}

void PipeWireSource::Paint(int x, int y, int width, int height, uint32_t rgb)
{
    pw_thread_loop_lock(FLoop);
    bool painted = false;
    for (auto &[owner, stream] : FStreams)
        painted = stream->Paint(x, y, width, height, rgb) || painted;
    if (painted)
        ScheduleLocked();
    pw_thread_loop_unlock(FLoop);
}

unsigned PipeWireSource::StreamingCount()
{
    pw_thread_loop_lock(FLoop);
    unsigned n = 0;
    for (auto &[owner, stream] : FStreams)
        n += stream->FStreaming ? 1 : 0;
    pw_thread_loop_unlock(FLoop);
    return n;
}

void PipeWireSource::ScheduleLocked()
{
    if (FTimerArmed || !FTimer)
        return;
    // An absolute time is never zero, which would disarm the timer.
    const uint64_t at = std::max(NowNs(), FLastFrameNs + FrameIntervalNs);
    timespec value{time_t(at / 1000000000ull), long(at % 1000000000ull)};
    pw_loop_update_timer(pw_thread_loop_get_loop(FLoop), FTimer, &value, nullptr, true);
    FTimerArmed = true;
}

void PipeWireSource::OnTimer(void *data, uint64_t)
{
    auto *self = static_cast<PipeWireSource *>(data);
    self->FTimerArmed = false;
    std::vector<pw_stream *> due;
    for (auto &[owner, stream] : self->FStreams)
        if (stream->FDirty && stream->FStreaming && stream->FSettings.sendFrames)
            due.push_back(stream->FStream);
    if (due.empty())
        return;
    // Set before the frames go out: a stream that asks for the next one
    // while it is processed gets it one interval later, not at once.
    self->FLastFrameNs = NowNs();
    for (pw_stream *stream : due)
        pw_stream_trigger_process(stream);
}

}  // namespace fakeportal
