#pragma once
// The PipeWire streams of one screen-cast session: the newest picture of each
// monitor, the pointer's position, and what changed since the screen last
// asked. PipeWire's loop runs on the thread that made the object (the GUI
// thread), dispatched from Qt's event loop when its fd has something: no
// thread of its own, no lock.

#include "ChangeLedger.h"
#include "Frame.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSocketNotifier>

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The streams of one screen-cast session, on the GUI thread.
class PipeWireCast {
public:
    struct Monitor {
        uint32_t node = 0;
        QPoint position;  // on the desktop
        QSize size;       // as the portal gave it; the stream's own size wins
    };

    // The pointer as the streams last placed it, and a count of its moves.
    struct PointerSample {
        std::optional<QPoint> position;
        uint64_t moves = 0;
        // False while every stream's newest cursor metadata says it shows
        // no pointer: the pointer is on no shared monitor, or hidden.
        bool shown = true;
    };

    // Takes ownership of `fd`, the portal's PipeWire connection. `news` is
    // called from the event loop when a picture or a new pointer position
    // arrived; `ended` when the desktop ended a stream (its node went away,
    // the stream left the streaming state for good or failed) or the
    // connection to PipeWire broke.
    PipeWireCast(int fd, const std::vector<Monitor> &monitors, std::function<void()> news,
                 std::function<void()> ended);

    ~PipeWireCast();

    PipeWireCast(const PipeWireCast &) = delete;
    PipeWireCast &operator=(const PipeWireCast &) = delete;

    bool Ok() const { return FOk; }

    // The desktop as the monitors cover it, in device pixels.
    QRect Geometry() const;

    bool HasPicture() const;

    PointerSample Pointer() const;

    // Whether a picture that arrived since the last TakeChanges may differ
    // within `area` (everywhere before the first); TakeChanges forgets what
    // it reports, PeekChanges does not.
    bool TakeChanges(std::span<const QRect> areas);
    bool PeekChanges(std::span<const QRect> areas) const;

    uint32_t Pixel(int x, int y) const;

    // Copies `area` of the desktop into `out` (Format_RGB32, the area's
    // size): B, G, R, X bytes; what no picture covers comes out black.
    void Copy(const QRect &area, QImage &out) const;

private:
    struct Stream {
        PipeWireCast *owner = nullptr;
        pw_stream *stream = nullptr;
        spa_hook listener{};
        Monitor monitor;
        pipewire::FrameFormat format;
        // The held buffer and where its picture lies.
        pw_buffer *held = nullptr;
        std::optional<pipewire::Picture> picture;
        bool streaming = false;
        // The stream's newest cursor metadata said it shows no pointer.
        bool pointerHidden = false;

        QRect Rect() const
        {
            return pipewire::MonitorRect(monitor.position, monitor.size, format.size);
        }
    };

    bool AddStream(const Monitor &m);

    static void OnCoreError(void *data, uint32_t id, int, int res, const char *);

    static void OnGlobalRemove(void *data, uint32_t id);

    static void OnStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *);

    static void OnParamChanged(void *data, uint32_t id, const spa_pod *param);

    static void OnRemoveBuffer(void *data, pw_buffer *buffer);

    static void OnProcess(void *data);

    // One buffer of stream `s`: its pointer position is noted, and if it
    // carries a picture it becomes the held buffer, the one held before goes
    // back to the stream, and its damage is noted.
    void Take(Stream &s, pw_buffer *b);

    pw_loop *FLoop = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
    pw_context *FContext = nullptr;
    pw_core *FCore = nullptr;
    spa_hook FCoreListener{};
    pw_registry *FRegistry = nullptr;
    spa_hook FRegistryListener{};
    bool FOk = false;
    std::vector<std::unique_ptr<Stream>> FStreams;
    PointerSample FPointer;
    // Changed since the last TakeChanges.
    ChangeLedger FChanges;
    std::function<void()> FNews;
    std::function<void()> FEnded;
};

}  // namespace platform
