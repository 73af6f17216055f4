#pragma once
// The PipeWire streams of one screen-cast session, on PipeWire's own thread
// loop: the newest picture of each monitor and the pointer's position.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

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
                 std::function<void()> ended);

    ~PipeWireCast();

    PipeWireCast(const PipeWireCast &) = delete;
    PipeWireCast &operator=(const PipeWireCast &) = delete;

    bool Ok() const { return FOk; }

    // The desktop as the monitors cover it, in device pixels.
    QRect Geometry() const;

    bool HasPicture() const;

    std::optional<QPoint> Pointer() const;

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

    bool AddStream(const Monitor &m);

    static void OnCoreError(void *data, uint32_t id, int, int, const char *);

    static void OnStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *);

    static void OnParamChanged(void *data, uint32_t id, const spa_pod *param);

    static void OnRemoveBuffer(void *data, pw_buffer *buffer);

    static void OnProcess(void *data);

    // One buffer of stream `s`: its pointer position is noted, and if it
    // carries a picture it becomes the held buffer and the one held before
    // goes back to the stream.
    void Take(Stream &s, pw_buffer *b);

    void PointerAt(QPoint p);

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

}  // namespace platform
