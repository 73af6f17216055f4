#pragma once
// A shared memory segment for screen reads (MIT-SHM).

#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

namespace platform {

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
    bool Ensure(size_t bytes);

    void Release();

private:
    xcb_connection_t *FConn;
    bool FAvailable;
    uint32_t FSeg = 0;
    uchar *FAddr = nullptr;
    size_t FSize = 0;
};

}  // namespace platform
