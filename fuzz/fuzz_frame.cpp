// ReadFrame on an arbitrary buffer, as a compositor may send it: the chunk's
// offset, size, stride and flags, the negotiated size and format, cursor and
// damage metadata, and a data block of exactly the mapped size (so that a
// read past it is a heap overflow). Whatever picture it finds lies inside
// the block and is read whole; the damage stays on the monitor.
//
// Input: a 36-byte header (little-endian), then `regions` damage entries of
// 16 bytes (x, y, width, height), then the data block:
//   u16 width, u16 height    the negotiated size
//   u8  format               0 BGRx, 1 BGRA, 2 RGBx, 3 RGBA, else unoffered
//   u8  flags                1 cursor metadata, 2 damage metadata, 4 no data
//                            pointer, 8 no chunk, 16 chunk marked corrupted
//   u8  regions              damage entries that follow
//   u8  damageShort          bytes cut off the damage metadata's size
//   u32 offset, u32 size     the chunk
//   i32 stride
//   u32 cursorId, i32 cursorX, i32 cursorY
//   i16 monitorX, i16 monitorY
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QImage>

#include "ChangeLedger.h"
#include "pipewire/Frame.h"

namespace {

using namespace platform::pipewire;

constexpr size_t HeaderSize = 36;

template <class T>
T Take(const uint8_t *&p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < HeaderSize)
        return 0;
    const uint8_t *p = Data;
    const uint16_t width = Take<uint16_t>(p), height = Take<uint16_t>(p);
    const uint8_t formatIndex = Take<uint8_t>(p), flags = Take<uint8_t>(p);
    const uint8_t regions = Take<uint8_t>(p), damageShort = Take<uint8_t>(p);
    const uint32_t offset = Take<uint32_t>(p), size = Take<uint32_t>(p);
    const int32_t stride = Take<int32_t>(p);
    const uint32_t cursorId = Take<uint32_t>(p);
    const int32_t cursorX = Take<int32_t>(p), cursorY = Take<int32_t>(p);
    const int16_t monitorX = Take<int16_t>(p), monitorY = Take<int16_t>(p);
    p = Data + HeaderSize;
    if (Size - HeaderSize < size_t(regions) * 16)
        return 0;

    std::vector<spa_meta_region> damage(regions);
    for (spa_meta_region &r : damage) {
        r.region.position.x = Take<int32_t>(p);
        r.region.position.y = Take<int32_t>(p);
        r.region.size.width = Take<uint32_t>(p);
        r.region.size.height = Take<uint32_t>(p);
    }
    // The mapped block: exactly the bytes left, on the heap of its own.
    const size_t maxsize = Size - size_t(p - Data);
    std::unique_ptr<uint8_t[]> block(new uint8_t[maxsize ? maxsize : 1]);
    std::memcpy(block.get(), p, maxsize);

    spa_chunk chunk{offset, size, stride,
                    (flags & 16) ? int32_t(SPA_CHUNK_FLAG_CORRUPTED)
                                 : int32_t(SPA_CHUNK_FLAG_NONE)};
    spa_data data{};
    data.maxsize = uint32_t(maxsize);
    data.data = (flags & 4) ? nullptr : block.get();
    data.chunk = (flags & 8) ? nullptr : &chunk;
    spa_meta_cursor cursor{cursorId, 0, {cursorX, cursorY}, {0, 0}, 0};
    std::vector<spa_meta> metas;
    if (flags & 1)
        metas.push_back(spa_meta{SPA_META_Cursor, sizeof cursor, &cursor});
    if (flags & 2) {
        const size_t room = damage.size() * sizeof(spa_meta_region);
        metas.push_back(spa_meta{SPA_META_VideoDamage,
                                 uint32_t(room - std::min<size_t>(damageShort, room)),
                                 damage.empty() ? nullptr : damage.data()});
    }
    spa_buffer buffer{};
    buffer.n_metas = uint32_t(metas.size());
    buffer.metas = metas.data();
    buffer.n_datas = 1;
    buffer.datas = &data;

    static constexpr spa_video_format formats[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA};
    const std::optional<PixelOrder> order =
        OrderOf(formatIndex < 4 ? formats[formatIndex] : SPA_VIDEO_FORMAT_NV12);
    const FrameFormat format{order ? QSize(width, height) : QSize(),
                             order.value_or(PixelOrder::BGRX)};
    const QRect monitor = MonitorRect(QPoint(monitorX, monitorY), QSize(1920, 1080), format.size);
    const Frame frame = ReadFrame(buffer, format, monitor);

    if (frame.pointer)
        Check(cursorId != 0);
    if (!frame.picture)
        return 0;
    const Picture &picture = *frame.picture;
    // Every row of the picture lies in the block.
    Check(picture.pixels >= block.get());
    const size_t start = size_t(picture.pixels - block.get());
    const size_t row = size_t(picture.size.width()) * 4;
    Check(picture.stride >= qsizetype(row));
    Check(start + size_t(picture.stride) * size_t(picture.size.height() - 1) + row <= maxsize);
    Check(frame.damage.whole || monitor.contains(frame.damage.region.boundingRect()) ||
          frame.damage.region.isEmpty());
    Check(frame.damage.region.rectCount() <= 17);

    // The corners, and the copy of the picture's far corner (at most 64 × 64
    // pixels), reach its first and its last bytes.
    const QSize s = picture.size;
    volatile uint32_t sink =
        PixelAt(picture, QPoint(0, 0)) ^ PixelAt(picture, QPoint(s.width() - 1, s.height() - 1));
    (void)sink;
    const QRect far(monitor.x() + std::max(0, s.width() - 64),
                    monitor.y() + std::max(0, s.height() - 64), std::min(64, s.width()),
                    std::min(64, s.height()));
    QImage out(far.size(), QImage::Format_RGB32);
    CopyPicture(picture, monitor, far, out);

    platform::ChangeLedger changes;
    changes.Take({});
    NoteDamage(frame.damage, monitor, changes);
    return 0;
}
