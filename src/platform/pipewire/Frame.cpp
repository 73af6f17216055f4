#include "Frame.h"

#include "Colour.h"

#include <spa/buffer/meta.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform::pipewire {

namespace {

// A stream pixel's 32 bits as loaded on a little-endian machine, turned into
// B, G, R, X order.
uint32_t ToBGRX(uint32_t v, PixelOrder order)
{
    return order == PixelOrder::BGRX ? v : SwapRedBlue(v);
}

std::optional<Picture> PictureOf(const spa_buffer &buffer, const FrameFormat &format)
{
    if (buffer.n_datas < 1 || !buffer.datas || !format.size.isValid() || format.size.isEmpty())
        return std::nullopt;
    const spa_data &d = buffer.datas[0];
    if (!d.data || !d.chunk)
        return std::nullopt;
    const spa_chunk &c = *d.chunk;
    if ((c.flags & SPA_CHUNK_FLAG_CORRUPTED) || c.size == 0 || c.stride < 0 || c.offset > d.maxsize)
        return std::nullopt;
    const qsizetype row = qsizetype(format.size.width()) * 4;
    const qsizetype stride = c.stride > 0 ? c.stride : row;
    // The last row ends where its pixels end, not at the stride: the mapped
    // size need not hold the padding after it.
    const qsizetype need = stride * (format.size.height() - 1) + row;
    if (stride < row || need > qsizetype(d.maxsize - c.offset))
        return std::nullopt;
    return Picture{static_cast<const uchar *>(d.data) + c.offset, stride, format.size,
                   format.order};
}

Damage DamageOf(const spa_buffer &buffer, const QRect &monitor)
{
    const spa_meta *meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage);
    if (!meta || !meta->data || meta->size < sizeof(spa_meta_region))
        return {true, {}};
    Damage damage;
    const spa_meta_region *r;
    spa_meta_for_each(r, meta)
    {
        // An invalid entry ends the list.
        if (!spa_meta_region_is_valid(r))
            break;
        // In 64 bits: the desktop position of a region may leave 32.
        const int64_t left = int64_t(monitor.x()) + r->region.position.x;
        const int64_t top = int64_t(monitor.y()) + r->region.position.y;
        const int64_t right = left + std::min<uint32_t>(r->region.size.width, 1u << 20);
        const int64_t bottom = top + std::min<uint32_t>(r->region.size.height, 1u << 20);
        const int64_t l = std::max<int64_t>(left, monitor.left());
        const int64_t t = std::max<int64_t>(top, monitor.top());
        const int64_t w = std::min<int64_t>(right, int64_t(monitor.left()) + monitor.width()) - l;
        const int64_t h = std::min<int64_t>(bottom, int64_t(monitor.top()) + monitor.height()) - t;
        if (w > 0 && h > 0)
            damage.region += QRect(int(l), int(t), int(w), int(h));
        // Many small regions are not worth a long list.
        if (damage.region.rectCount() > 16)
            damage.region = damage.region.boundingRect();
    }
    return damage;
}

}  // namespace

std::optional<PixelOrder> OrderOf(spa_video_format format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        return PixelOrder::BGRX;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        return PixelOrder::RGBX;
    default:
        return std::nullopt;
    }
}

QRect MonitorRect(QPoint position, QSize portalSize, QSize frameSize)
{
    return QRect(position, frameSize.isValid() && !frameSize.isEmpty() ? frameSize : portalSize);
}

void NoteDamage(const Damage &damage, const QRect &monitor, ChangeLedger &changes)
{
    if (damage.whole) {
        changes.Note(monitor);
        return;
    }
    for (const QRect &r : damage.region)
        changes.Note(r);
}

Frame ReadFrame(const spa_buffer &buffer, const FrameFormat &format, const QRect &monitor)
{
    Frame frame;
    if (const auto *cursor = static_cast<const spa_meta_cursor *>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        if (spa_meta_cursor_is_valid(cursor)) {
            // A position no desktop has (its sum leaves 32 bits) tells nothing.
            const int64_t x = int64_t(monitor.x()) + cursor->position.x;
            const int64_t y = int64_t(monitor.y()) + cursor->position.y;
            if (x == int32_t(x) && y == int32_t(y))
                frame.pointer = QPoint(int(x), int(y));
        } else {
            frame.pointerHidden = true;
        }
    }
    frame.picture = PictureOf(buffer, format);
    if (frame.picture)
        frame.damage = DamageOf(buffer, monitor);
    return frame;
}

uint32_t PixelAt(const Picture &picture, QPoint p)
{
    uint32_t v;
    std::memcpy(&v, picture.pixels + qsizetype(p.y()) * picture.stride + qsizetype(p.x()) * 4, 4);
    return ColourFromRgb32(ToBGRX(v, picture.order));
}

void CopyPicture(const Picture &picture, const QRect &monitor, const QRect &area, QImage &out)
{
    const QRect part = QRect(monitor.topLeft(), picture.size).intersected(area);
    if (part.isEmpty())
        return;
    const size_t bytes = size_t(part.width()) * 4;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uchar *in = picture.pixels + qsizetype(y - monitor.y()) * picture.stride +
                          qsizetype(part.x() - monitor.x()) * 4;
        uchar *to = out.scanLine(y - area.y()) + qsizetype(part.x() - area.x()) * 4;
        if (picture.order == PixelOrder::BGRX) {
            std::memcpy(to, in, bytes);
            continue;
        }
        for (int x = 0; x < part.width(); ++x) {
            uint32_t v;
            std::memcpy(&v, in + qsizetype(x) * 4, 4);
            v = ToBGRX(v, picture.order);
            std::memcpy(to + qsizetype(x) * 4, &v, 4);
        }
    }
}

}  // namespace platform::pipewire
