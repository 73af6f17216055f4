#include "Replicate.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>
#include <vector>

namespace platform {

namespace {

// Source column (or row) of each destination column: an offset into the
// view's row in pixels, or -1 where the source lies outside the view.
void MapAxis(std::vector<int32_t> &map, int32_t destSize, int32_t srcStart, int32_t srcSize,
             int32_t viewStart, int32_t viewSize)
{
    map.resize(size_t(destSize));
    for (int32_t d = 0; d < destSize; ++d) {
        // 64 bits: d * srcSize reaches 2^31 for a 4K picture at factor 1 only
        // with absurd sizes, but the product must never wrap.
        const int64_t s = int64_t(srcStart) + int64_t(d) * srcSize / destSize - viewStart;
        map[size_t(d)] = (s >= 0 && s < viewSize) ? int32_t(s) : -1;
    }
}

// A row enlarged by a whole factor k: destination column x shows source
// column x / k, made opaque (the fourth byte of a read pixel is padding;
// Format_RGB32 wants it 0xFF). Factor 1 copies four pixels at a time, factor
// 2, the program's default, duplicates four pixels at a time, larger factors
// store blocks of four equal pixels.
void StoreBlocks(uint32_t *dst, const uint32_t *src, int32_t width, int32_t k)
{
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int32_t x = 0;
    if (k == 1) {
        for (; x + 4 <= width; x += 4)
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(dst + x),
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x)), opaque));
    } else if (k == 2) {
        for (; x + 8 <= width; x += 8) {
            const __m128i v = _mm_or_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x / 2)), opaque);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_unpacklo_epi32(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x + 4), _mm_unpackhi_epi32(v, v));
        }
    } else if (k >= 4) {
        for (; x + k <= width; x += k) {
            const uint32_t p = src[x / k] | 0xFF000000u;
            const __m128i v = _mm_set1_epi32(int(p));
            int32_t i = 0;
            for (; i + 4 <= k; i += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x + i), v);
            for (; i < k; ++i)
                dst[x + i] = p;
        }
    }
    for (; x < width; ++x)
        dst[x] = src[x / k] | 0xFF000000u;
}

template <int Bpp>
void StoreRow(uchar *out, const uchar *in, const int32_t *xmap, int32_t width, bool identity)
{
    if (identity) {
        StoreBlocks(reinterpret_cast<uint32_t *>(out), reinterpret_cast<const uint32_t *>(in),
                    width, 1);
        return;
    }
    const auto *src = reinterpret_cast<const uint32_t *>(in);
    if constexpr (Bpp == 4) {
        auto *dst = reinterpret_cast<uint32_t *>(out);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t s = xmap[x];
            dst[x] = s >= 0 ? (src[s] | 0xFF000000u) : 0xFF000000u;
        }
    } else {
        // Format_BGR888: exactly three bytes a pixel, nothing past the row.
        for (int32_t x = 0; x < width; ++x, out += 3) {
            const int32_t s = xmap[x];
            const uint32_t v = s >= 0 ? src[s] : 0u;
            out[0] = uchar(v);
            out[1] = uchar(v >> 8);
            out[2] = uchar(v >> 16);
        }
    }
}

}  // namespace

void StretchFromViewFast(const PixelView &view, const QRect &src, QImage &dest)
{
    const int32_t W = dest.width(), H = dest.height();
    if (W <= 0 || H <= 0)
        return;
    const bool bgr = dest.format() == QImage::Format_BGR888;
    Q_ASSERT(bgr || dest.format() == QImage::Format_RGB32);
    const int bpp = bgr ? 3 : 4;
    const size_t rowBytes = size_t(W) * bpp;

    const QRect area = view.bits ? view.area : QRect();
    if (src.width() <= 0 || src.height() <= 0 || area.isEmpty()) {
        dest.fill(Qt::black);
        return;
    }

    thread_local std::vector<int32_t> xmap, ymap;
    MapAxis(xmap, W, src.x(), src.width(), area.x(), area.width());
    MapAxis(ymap, H, src.y(), src.height(), area.y(), area.height());

    // At factor 1 with the whole row on the screen, a row is one block copy.
    bool identity = !bgr && W == src.width();
    for (int32_t x = 0; identity && x < W; ++x)
        identity = xmap[size_t(x)] == xmap[0] + x && xmap[0] >= 0;
    // Enlarged by a whole factor with the whole row on the screen: blocks.
    int32_t blockFactor = 0;
    if (!bgr && !identity && W % src.width() == 0 && xmap[0] >= 0) {
        blockFactor = W / src.width();
        for (int32_t x = 0; blockFactor && x < W; ++x)
            if (xmap[size_t(x)] != xmap[0] + x / blockFactor)
                blockFactor = 0;
    }
    const int32_t firstCol = (identity || blockFactor) ? xmap[0] : 0;

    int32_t lastRow = -2;
    uchar *prev = nullptr;
    for (int32_t y = 0; y < H; ++y) {
        uchar *out = dest.scanLine(y);
        const int32_t sy = ymap[size_t(y)];
        if (sy == lastRow && prev) {
            std::memcpy(out, prev, rowBytes);
        } else if (sy < 0) {
            std::memset(out, 0, rowBytes);
            if (!bgr) {
                auto *p = reinterpret_cast<uint32_t *>(out);
                std::fill(p, p + W, 0xFF000000u);
            }
        } else {
            const uchar *in = view.bits + view.stride * sy + firstCol * 4;
            if (blockFactor)
                StoreBlocks(reinterpret_cast<uint32_t *>(out),
                            reinterpret_cast<const uint32_t *>(in), W, blockFactor);
            else if (bgr)
                StoreRow<3>(out, in, xmap.data(), W, false);
            else
                StoreRow<4>(out, in, xmap.data(), W, identity);
        }
        lastRow = sy;
        prev = out;
    }
}

void StretchFromViewRef(const PixelView &view, const QRect &src, QImage &dest)
{
    const int32_t W = dest.width(), H = dest.height();
    const bool bgr = dest.format() == QImage::Format_BGR888;
    Q_ASSERT(bgr || dest.format() == QImage::Format_RGB32);
    const QRect area = view.bits ? view.area : QRect();
    for (int32_t y = 0; y < H; ++y) {
        uchar *out = dest.scanLine(y);
        for (int32_t x = 0; x < W; ++x) {
            // Black (opaque in Format_RGB32) unless the source pixel is in the view.
            uint32_t bgrx = 0;
            if (src.width() > 0 && src.height() > 0) {
                const int64_t sx = src.x() + int64_t(x) * src.width() / W;
                const int64_t sy = src.y() + int64_t(y) * src.height() / H;
                if (sx >= area.x() && sx < int64_t(area.x()) + area.width() && sy >= area.y() &&
                    sy < int64_t(area.y()) + area.height()) {
                    const uchar *row = view.bits + view.stride * (sy - area.y());
                    std::memcpy(&bgrx, row + (sx - area.x()) * 4, 4);
                }
            }
            if (bgr) {
                out[3 * x] = uchar(bgrx);
                out[3 * x + 1] = uchar(bgrx >> 8);
                out[3 * x + 2] = uchar(bgrx >> 16);
            } else {
                const uint32_t pixel = bgrx | 0xFF000000u;
                std::memcpy(out + 4 * x, &pixel, 4);
            }
        }
    }
}

void StretchFromView(const PixelView &view, const QRect &src, QImage &dest)
{
    StretchFromViewFast(view, src, dest);
}

}  // namespace platform
