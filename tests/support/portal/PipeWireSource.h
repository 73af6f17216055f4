#pragma once
// The screen side of the fake portal: one PipeWire Video/Source node a
// monitor, each showing the test pattern at the monitor's place on the
// desktop, with the pointer as SPA_META_Cursor metadata. Frames are sent
// only when something changed, at most 30 a second, as a compositor does
// for a still screen.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct spa_source;

namespace fakeportal {

struct Monitor {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const
    {
        return px >= x && py >= y && px - x < width && py - y < height;
    }
};

enum class PixelFormat { BGRx, BGRA, RGBx, RGBA };

struct StreamSettings {
    PixelFormat format = PixelFormat::BGRx;
    unsigned stridePadding = 0;
    bool cursorMetadata = true;
    bool sendFrames = true;
    // Whether each frame lists what changed since the one before
    // (SPA_META_VideoDamage): nothing for a frame sent for a pointer move.
    bool damage = false;
};

class VideoStream;

class PipeWireSource {
public:
    PipeWireSource();
    ~PipeWireSource();
    PipeWireSource(const PipeWireSource &) = delete;
    PipeWireSource &operator=(const PipeWireSource &) = delete;

    // Connects to the PipeWire daemon of $XDG_RUNTIME_DIR and waits up to
    // timeoutMs until a client named `sessionManager` is there (the
    // session manager links streams; without it no consumer gets a frame).
    bool Start(const std::string &sessionManager, int timeoutMs, std::string &error);

    // Publishes one node a monitor under `owner` and returns their node ids
    // once PipeWire has registered them (empty and `error` set on failure).
    std::vector<uint32_t> AddStreams(const std::string &owner, const std::vector<Monitor> &monitors,
                                     const StreamSettings &settings, std::string &error);
    // Removes the nodes of `owner`; consumers see their streams end.
    void RemoveStreams(const std::string &owner);
    // Destroys the consumers' nodes linked to the nodes of `owner`, as
    // another PipeWire client (a patchbay, the session manager) may: their
    // streams end, the nodes of `owner` stay. How many were destroyed; -1
    // when PipeWire did not answer within timeoutMs.
    int DropConsumers(const std::string &owner, int timeoutMs);

    // The pointer in desktop device pixels; every stream sends a new frame.
    void SetPointer(int x, int y);
    // Fills a rectangle of the desktop with one colour (0x00RRGGBB); the
    // streams it touches send a new frame.
    void Paint(int x, int y, int width, int height, uint32_t rgb);
    // Nodes that are linked to a consumer and streaming now.
    unsigned StreamingCount();

private:
    friend class VideoStream;
    void ScheduleLocked();
    static void OnTimer(void *data, uint64_t expirations);

    pw_thread_loop *FLoop = nullptr;
    pw_context *FContext = nullptr;
    pw_core *FCore = nullptr;
    spa_source *FTimer = nullptr;
    bool FTimerArmed = false;
    uint64_t FLastFrameNs = 0;
    int FPointerX = 0, FPointerY = 0;
    std::multimap<std::string, std::unique_ptr<VideoStream>> FStreams;
};

}  // namespace fakeportal
