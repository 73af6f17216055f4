#pragma once
// A PipeWire video consumer for tests: connects to one node, through a
// portal's fd or the user's own PipeWire, takes any of the four 32-bit
// formats with shared-memory buffers and cursor metadata, and keeps the
// latest frame as 0x00RRGGBB pixels with the pointer metadata.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_pod;

namespace testsupport {

struct VideoFrame {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // empty when the buffer held no readable picture
    bool hasCursor = false;     // the frame carried SPA_META_Cursor
    uint32_t cursorId = 0;      // 0: no pointer on this stream
    int cursorX = 0, cursorY = 0;
    bool bitmap = false;  // the metadata carried the pointer's bitmap

    uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

class FrameReader {
public:
    // `fd` from OpenPipeWireRemote (taken over), or -1 for the PipeWire
    // daemon of $XDG_RUNTIME_DIR.
    FrameReader(int fd, uint32_t nodeId);
    ~FrameReader();
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    bool Connected() const { return FCore && FStream; }
    // Waits up to timeoutMs for a new frame that `accept` takes; every frame
    // that arrives meanwhile is offered once.
    bool WaitForFrame(const std::function<bool(const VideoFrame &)> &accept, VideoFrame &out,
                      int timeoutMs = 10000);

private:
    static void OnParamChanged(void *data, uint32_t id, const spa_pod *param);
    static void OnProcess(void *data);

    pw_thread_loop *FLoop = nullptr;
    pw_context *FContext = nullptr;
    pw_core *FCore = nullptr;
    pw_stream *FStream = nullptr;
    struct Hook;
    Hook *FListener = nullptr;
    uint32_t FFormat = 0;
    int FWidth = 0, FHeight = 0;
    std::mutex FMutex;
    VideoFrame FLatest;
    uint64_t FFrames = 0, FSeen = 0;
};

}  // namespace testsupport
