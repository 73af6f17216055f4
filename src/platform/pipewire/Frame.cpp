#include "Frame.h"

#include <spa/buffer/meta.h>

#include <cstring>

namespace platform::pipewire {

namespace {

// A stream pixel's 32 bits as loaded on a little-endian machine, turned into
// B, G, R, X order.
uint32_t ToBGRX(uint32_t v, PixelOrder order)
{
    return order == PixelOrder::BGRX ? v : (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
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
        const QRect rect(monitor.x() + r->region.position.x, monitor.y() + r->region.position.y,
                         int(std::min<uint32_t>(r->region.size.width, 1u << 20)),
                         int(std::min<uint32_t>(r->region.size.height, 1u << 20)));
        damage.region += rect & monitor;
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

Frame ReadFrame(const spa_buffer &buffer, const FrameFormat &format, const QRect &monitor)
{
    Frame frame;
    if (const auto *cursor = static_cast<const spa_meta_cursor *>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        if (spa_meta_cursor_is_valid(cursor))
            frame.pointer = monitor.topLeft() + QPoint(cursor->position.x, cursor->position.y);
        else
            frame.pointerHidden = true;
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
    // 0x00BBGGRR is B, G, R, X loaded little-endian with red and blue swapped.
    const uint32_t bgrx = ToBGRX(v, picture.order);
    return (bgrx >> 16 & 0xFF) | (bgrx & 0xFF00) | (bgrx & 0xFF) << 16;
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
