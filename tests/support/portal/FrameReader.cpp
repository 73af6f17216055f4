/*
 * Receives one PipeWire video stream on a loop thread of its own and hands its frames to the
 * test's thread. The constructor connects and offers formats; once one is agreed, OnParamChanged
 * notes the size and asks for buffers, and OnProcess turns each buffer into a VideoFrame that
 * WaitForFrame polls for. Two locks divide the state: the loop's lock covers the PipeWire objects,
 * FMutex the latest frame and its counters.
 */
#include "FrameReader.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace testsupport {

struct FrameReader::Hook {
    spa_hook hook{};
};

FrameReader::FrameReader(int fd, uint32_t nodeId) : FListener(new Hook)
{
    pw_init(nullptr, nullptr);
    FLoop = pw_thread_loop_new("frame-reader", nullptr);
    FContext = pw_context_new(pw_thread_loop_get_loop(FLoop), nullptr, 0);
    pw_thread_loop_start(FLoop);
    // The loop thread already runs, so the lock is held until the stream is set up: no callback
    // can run before FStream is assigned.
    pw_thread_loop_lock(FLoop);
    FCore = fd >= 0 ? pw_context_connect_fd(FContext, fd, nullptr, 0)
                    : pw_context_connect(FContext, nullptr, 0);
    if (FCore) {
        FStream = pw_stream_new(FCore, "frame-reader",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        // Static because the listener keeps a pointer to this table for as long as the stream
        // lives.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.param_changed = &FrameReader::OnParamChanged;
            e.process = &FrameReader::OnProcess;
            return e;
        }();
        pw_stream_add_listener(FStream, &FListener->hook, &events, this);
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_rectangle minSize = SPA_RECTANGLE(1, 1), maxSize = SPA_RECTANGLE(16384, 16384);
        const spa_fraction rate = SPA_FRACTION(0, 1);
        // The first entry of an enum choice is the default and the alternatives follow, hence BGRx
        // twice and a count of 5 for four formats. The rate 0/1 stands for a variable one.
        const spa_pod *params[1] = {static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&minSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
        pw_stream_connect(FStream, PW_DIRECTION_INPUT, nodeId,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                          params, 1);
    } else if (fd >= 0) {
        close(fd);
    }
    pw_thread_loop_unlock(FLoop);
}

FrameReader::~FrameReader()
{
    pw_thread_loop_lock(FLoop);
    if (FStream) {
        // Unhooked first, so that destroying the stream calls nothing back on a half-dismantled
        // reader.
        spa_hook_remove(&FListener->hook);
        pw_stream_destroy(FStream);
    }
    if (FCore)
        pw_core_disconnect(FCore);
    // Stopping joins the loop thread, which may need the lock to finish, so it is released first.
    pw_thread_loop_unlock(FLoop);
    pw_thread_loop_stop(FLoop);
    pw_context_destroy(FContext);
    pw_thread_loop_destroy(FLoop);
    delete FListener;
}

// Looks every 2 ms whether the frame counter moved. Frames that arrive between two looks replace
// each other: with FSeen 4 and FFrames 7, only the seventh is offered. `accept` runs with FMutex
// held, so it must not call back into this method; `out` is untouched on a timeout.
bool FrameReader::WaitForFrame(const std::function<bool(const VideoFrame &)> &accept,
                               VideoFrame &out, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (FFrames != FSeen) {
                // Marked as seen before it is judged, so a refused frame is not offered again, not
                // even to a later call.
                FSeen = FFrames;
                if (accept(FLatest)) {
                    out = FLatest;
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void FrameReader::OnParamChanged(void *data, uint32_t id, const spa_pod *param)
{
    auto *self = static_cast<FrameReader *>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    self->FFormat = info.format;
    self->FWidth = int(info.size.width);
    self->FHeight = int(info.size.height);
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    // Room for the largest pointer bitmap a compositor may send.
    const int cursorSize = int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + 512 * 512 * 4;
    // Only memory the CPU can read is accepted. The cursor size is a range down to the bare
    // spa_meta_cursor, so a producer with less room for a bitmap can still agree.
    const spa_pod *params[2] = {
        static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursorSize, int(sizeof(spa_meta_cursor)), cursorSize)))};
    pw_stream_update_params(self->FStream, params, 2);
}

void FrameReader::OnProcess(void *data)
{
    auto *self = static_cast<FrameReader *>(data);
    pw_buffer *b = pw_stream_dequeue_buffer(self->FStream);
    if (!b)
        return;
    const spa_data &d = b->buffer->datas[0];
    VideoFrame f;
    f.width = self->FWidth;
    f.height = self->FHeight;
    const int stride = d.chunk->stride;
    // The last row must end inside the mapping: 640 × 480 at stride 2560 needs 1228800 bytes after
    // the offset. A buffer that fails still counts as a frame, with `rgb` empty but its pointer
    // data filled in.
    if (d.data && d.chunk->size > 0 && stride >= f.width * 4 &&
        size_t(d.chunk->offset) + size_t(stride) * size_t(f.height) <= d.maxsize) {
        const bool rgbOrder =
            self->FFormat == SPA_VIDEO_FORMAT_RGBx || self->FFormat == SPA_VIDEO_FORMAT_RGBA;
        f.rgb.resize(size_t(f.width) * size_t(f.height));
        const auto *base = static_cast<const uint8_t *>(d.data) + d.chunk->offset;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const uint8_t *p = base + size_t(y) * size_t(stride) + size_t(x) * 4;
                // In the BGR orders the bytes 33 22 11 become 0x112233.
                const uint32_t r = rgbOrder ? p[0] : p[2], bl = rgbOrder ? p[2] : p[0];
                f.rgb[size_t(y) * size_t(f.width) + size_t(x)] = r << 16 | uint32_t(p[1]) << 8 | bl;
            }
    }
    if (auto *c = static_cast<const spa_meta_cursor *>(
            spa_buffer_find_meta_data(b->buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        f.hasCursor = true;
        f.cursorId = c->id;
        f.cursorX = c->position.x;
        f.cursorY = c->position.y;
        f.bitmap = c->id != 0 && c->bitmap_offset != 0;
    }
    // Everything needed has been copied out, so the buffer goes back before FMutex is taken and a
    // slow `accept` cannot hold it up.
    pw_stream_queue_buffer(self->FStream, b);
    std::lock_guard<std::mutex> lock(self->FMutex);
    self->FLatest = std::move(f);
    ++self->FFrames;
}

}  // namespace testsupport
