#pragma once
// One buffer of a screen-cast stream turned into a value: where its picture
// lies in the mapped memory (if it carries one that is wholly inside it),
// where it puts the pointer, and what it says changed. Pure: no PipeWire
// daemon, no loop; the stream calls it on each buffer and the tests call it
// on buffers of their own making.

#include "ChangeLedger.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <spa/buffer/buffer.h>
#include <spa/param/video/raw.h>

#include <cstdint>
#include <optional>

namespace platform::pipewire {

// The byte order of a stream's 32-bit pixels; the fourth byte is never read.
enum class PixelOrder {
    BGRX,  // SPA_VIDEO_FORMAT_BGRx, BGRA: bytes B, G, R, X (QImage::Format_RGB32)
    RGBX,  // SPA_VIDEO_FORMAT_RGBx, RGBA: bytes R, G, B, X
};

// The order of one of the four formats a stream is offered; none for any
// other format.
std::optional<PixelOrder> OrderOf(spa_video_format format);

// What the stream negotiated: the size of its pictures and their byte order.
struct FrameFormat {
    QSize size;
    PixelOrder order = PixelOrder::BGRX;
};

// A picture in a buffer's memory: valid while the buffer is held.
struct Picture {
    const uchar *pixels = nullptr;  // the top-left pixel
    qsizetype stride = 0;           // bytes from one row to the next
    QSize size;
    PixelOrder order = PixelOrder::BGRX;
};

// A monitor's place on the desktop: its portal position and, once the
// stream negotiated one, the stream's own size (else the portal's size).
QRect MonitorRect(QPoint position, QSize portalSize, QSize frameSize);

// What a buffer says changed, in desktop pixels.
struct Damage {
    bool whole = false;  // no damage metadata: the whole monitor may have changed
    QRegion region;      // else the regions the metadata lists, clipped to the monitor
};

struct Frame {
    // None when the buffer carries no picture: no data, a corrupted or empty
    // chunk, a stride shorter than a row or negative, a picture reaching past
    // the mapped size, or no negotiated size.
    std::optional<Picture> picture;
    // The pointer in desktop pixels, when the buffer has cursor metadata
    // with a valid id.
    std::optional<QPoint> pointer;
    // The buffer's cursor metadata has id 0: the desktop shows no pointer
    // on this monitor (it is on a monitor not shared, or hidden).
    bool pointerHidden = false;
    // Meaningful only with a picture: a buffer without one changed nothing.
    Damage damage;
};

// Notes in `changes` what `damage` says changed on the monitor at `monitor`.
void NoteDamage(const Damage &damage, const QRect &monitor, ChangeLedger &changes);

// Reads one buffer of the stream of the monitor at `monitor` (its desktop
// rectangle, see MonitorRect).
Frame ReadFrame(const spa_buffer &buffer, const FrameFormat &format, const QRect &monitor);

// 0x00BBGGRR of the picture's pixel at `p` (inside the picture).
uint32_t PixelAt(const Picture &picture, QPoint p);

// Copies the part of `area` (desktop pixels) that the picture of the monitor
// at `monitor` covers into `out` (Format_RGB32, `area`'s size) as B, G, R, X
// bytes; the rest of `out` is left as it is.
void CopyPicture(const Picture &picture, const QRect &monitor, const QRect &area, QImage &out);

}  // namespace platform::pipewire
