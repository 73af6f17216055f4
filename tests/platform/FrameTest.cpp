// The stream's frame unit on buffers made here: which chunks carry a picture
// (against the mapped size), the four pixel formats over padded and tight
// strides for the single-pixel read and the copy, the monitor's place, the
// pointer from the cursor metadata, and the damage.

#include "TestBuffer.h"
#include "pipewire/Frame.h"

#include <spa/buffer/meta.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform::pipewire;

struct ChunkCase {
    const char *name;
    int width, height;
    uint32_t maxsize, offset;
    int32_t stride;
    uint32_t size;
    uint32_t flags;
    bool picture;
    qsizetype stride_used;
};

void PrintTo(const ChunkCase &c, std::ostream *os) { *os << c.name; }

class FrameChunks : public testing::TestWithParam<ChunkCase> {};

// A picture only where every row of it lies inside the mapped memory.
TEST_P(FrameChunks, PictureOnlyInsideTheMappedSize)
{
    const ChunkCase c = GetParam();
    TestBuffer b(c.maxsize, c.offset, c.stride, c.size);
    b.chunk.flags = int32_t(c.flags);
    const Frame f = ReadFrame(b.buffer, {QSize(c.width, c.height), PixelOrder::BGRX},
                              QRect(0, 0, c.width, c.height));
    ASSERT_EQ(f.picture.has_value(), c.picture);
    if (c.picture) {
        EXPECT_EQ(f.picture->stride, c.stride_used);
        EXPECT_EQ(f.picture->pixels, b.memory.data() + c.offset);
        EXPECT_EQ(f.picture->size, QSize(c.width, c.height));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, FrameChunks,
    testing::Values(
        // 4 × 3 pixels: rows of 16 bytes.
        ChunkCase{"TightRows", 4, 3, 48, 0, 16, 48, 0, true, 16},
        ChunkCase{"StrideZeroMeansTight", 4, 3, 48, 0, 0, 48, 0, true, 16},
        ChunkCase{"PaddedRowsLastWithoutPadding", 4, 3, 24 * 2 + 16, 0, 24, 64, 0, true, 24},
        ChunkCase{"PaddedRowsOneByteShort", 4, 3, 24 * 2 + 15, 0, 24, 63, 0, false, 0},
        ChunkCase{"TightRowsOneByteShort", 4, 3, 47, 0, 16, 47, 0, false, 0},
        ChunkCase{"OffsetInside", 4, 3, 56, 8, 16, 48, 0, true, 16},
        ChunkCase{"OffsetPushesPastTheEnd", 4, 3, 56, 9, 16, 48, 0, false, 0},
        ChunkCase{"OffsetPastTheMappedSize", 4, 3, 48, 100, 16, 48, 0, false, 0},
        ChunkCase{"StrideShorterThanARow", 4, 3, 48, 0, 12, 48, 0, false, 0},
        ChunkCase{"NegativeStride", 4, 3, 48, 0, -16, 48, 0, false, 0},
        ChunkCase{"Corrupted", 4, 3, 48, 0, 16, 48, SPA_CHUNK_FLAG_CORRUPTED, false, 0},
        ChunkCase{"EmptyChunk", 4, 3, 48, 0, 16, 0, 0, false, 0},
        ChunkCase{"NoNegotiatedSize", 0, 0, 48, 0, 16, 48, 0, false, 0}),
    [](const testing::TestParamInfo<ChunkCase> &info) { return std::string(info.param.name); });

TEST(Frame, NoDataOrNoChunkIsNoPicture)
{
    TestBuffer noData(48, 0, 16);
    noData.data.data = nullptr;
    TestBuffer noChunk(48, 0, 16);
    noChunk.data.chunk = nullptr;
    TestBuffer noBlocks(48, 0, 16);
    noBlocks.buffer.n_datas = 0;
    for (const TestBuffer *b : {&noData, &noChunk, &noBlocks})
        EXPECT_FALSE(
            ReadFrame(b->buffer, {QSize(4, 3), PixelOrder::BGRX}, QRect(0, 0, 4, 3)).picture);
}

TEST(Frame, TheFourFormatsAndNoOther)
{
    EXPECT_EQ(OrderOf(SPA_VIDEO_FORMAT_BGRx), PixelOrder::BGRX);
    EXPECT_EQ(OrderOf(SPA_VIDEO_FORMAT_BGRA), PixelOrder::BGRX);
    EXPECT_EQ(OrderOf(SPA_VIDEO_FORMAT_RGBx), PixelOrder::RGBX);
    EXPECT_EQ(OrderOf(SPA_VIDEO_FORMAT_RGBA), PixelOrder::RGBX);
    for (spa_video_format other :
         {SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_RGB, SPA_VIDEO_FORMAT_NV12,
          SPA_VIDEO_FORMAT_UNKNOWN})
        EXPECT_FALSE(OrderOf(other)) << other;
}

// The colour of picture pixel (x, y) in the pixel tests: every channel
// different, every pixel different, as 0x00RRGGBB.
uint32_t Rgb(int x, int y)
{
    return uint32_t(0x10 + x * 7) << 16 | uint32_t(0x20 + y * 11) << 8 | uint32_t(0x80 + x + y * 5);
}

struct PixelCase {
    spa_video_format format;
    int padding;  // bytes after each row
    QPoint monitor;
};

void PrintTo(const PixelCase &c, std::ostream *os)
{
    *os << "format " << c.format << " padding " << c.padding << " at " << c.monitor.x() << ","
        << c.monitor.y();
}

class FramePixels : public testing::TestWithParam<PixelCase> {
protected:
    static constexpr int W = 5, H = 4;

    // A W × H picture of Rgb() in the case's format; the fourth byte and the
    // padding are junk a reader must not show.
    TestBuffer Make() const
    {
        const PixelCase c = GetParam();
        const int stride = W * 4 + c.padding;
        // The last row without its padding, so that a read past the end
        // of the picture leaves the memory.
        TestBuffer b(uint32_t(stride * (H - 1) + W * 4), 0, stride, uint32_t(stride * H));
        const bool rgb = OrderOf(c.format) == PixelOrder::RGBX;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t v = Rgb(x, y);
                uint8_t *p = b.memory.data() + y * stride + x * 4;
                p[0] = uint8_t(rgb ? v >> 16 : v);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(rgb ? v : v >> 16);
                p[3] = uint8_t(0x5A + x);
            }
        return b;
    }
    FrameFormat Format() const { return {QSize(W, H), *OrderOf(GetParam().format)}; }
    QRect Monitor() const { return QRect(GetParam().monitor, QSize(W, H)); }
};

TEST_P(FramePixels, PixelAtReadsEveryPixel)
{
    TestBuffer b = Make();
    const Frame f = ReadFrame(b.buffer, Format(), Monitor());
    ASSERT_TRUE(f.picture);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t rgb = Rgb(x, y);
            EXPECT_EQ(PixelAt(*f.picture, QPoint(x, y)),
                      (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16)
                << x << "," << y;
        }
}

TEST_P(FramePixels, CopyGivesBGRXAndLeavesTheRest)
{
    TestBuffer b = Make();
    const QRect monitor = Monitor();
    const Frame f = ReadFrame(b.buffer, Format(), monitor);
    ASSERT_TRUE(f.picture);
    const QPoint o = monitor.topLeft();
    // Whole, inside, one pixel, and reaching over each edge.
    for (const QRect &area :
         {monitor, QRect(o + QPoint(1, 1), QSize(3, 2)), QRect(o + QPoint(4, 3), QSize(1, 1)),
          QRect(o - QPoint(2, 1), QSize(4, 3)), QRect(o + QPoint(3, 2), QSize(5, 6))}) {
        QImage out(area.size(), QImage::Format_RGB32);
        out.fill(0xFF0000FFu);
        CopyPicture(*f.picture, monitor, area, out);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QPoint p = area.topLeft() + QPoint(x, y) - o;
                const QRgb want =
                    QRect(0, 0, W, H).contains(p) ? 0xFF000000u | Rgb(p.x(), p.y()) : 0xFF0000FFu;
                EXPECT_EQ(out.pixel(x, y) | 0xFF000000u, want)
                    << "area " << area.x() << "," << area.y() << " " << area.width() << "x"
                    << area.height() << " pixel " << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FramePixels,
                         testing::Values(PixelCase{SPA_VIDEO_FORMAT_BGRx, 0, {0, 0}},
                                         PixelCase{SPA_VIDEO_FORMAT_BGRx, 12, {0, 0}},
                                         PixelCase{SPA_VIDEO_FORMAT_BGRA, 4, {-5, 0}},
                                         PixelCase{SPA_VIDEO_FORMAT_RGBx, 0, {0, 0}},
                                         PixelCase{SPA_VIDEO_FORMAT_RGBx, 36, {1920, -1080}},
                                         PixelCase{SPA_VIDEO_FORMAT_RGBA, 8, {0, 0}},
                                         PixelCase{SPA_VIDEO_FORMAT_RGBA, 0, {640, 0}}),
                         [](const testing::TestParamInfo<PixelCase> &info) {
                             const PixelCase &c = info.param;
                             const char *format = c.format == SPA_VIDEO_FORMAT_BGRx   ? "BGRx"
                                                  : c.format == SPA_VIDEO_FORMAT_BGRA ? "BGRA"
                                                  : c.format == SPA_VIDEO_FORMAT_RGBx ? "RGBx"
                                                                                      : "RGBA";
                             const auto coordinate = [](int v) {
                                 return (v < 0 ? "m" : "") + std::to_string(std::abs(v));
                             };
                             return std::string(format) + "_pad" + std::to_string(c.padding) +
                                    "_at" + coordinate(c.monitor.x()) + "_" +
                                    coordinate(c.monitor.y());
                         });

TEST(Frame, MonitorTakesTheStreamsSizeOnceNegotiated)
{
    struct Case {
        QPoint position;
        QSize portal, frame;
        QRect want;
    };
    const Case cases[] = {
        {{0, 0}, {640, 480}, {}, {0, 0, 640, 480}},
        {{0, 0}, {640, 480}, {1280, 960}, {0, 0, 1280, 960}},
        {{-1280, 0}, {640, 400}, {1280, 800}, {-1280, 0, 1280, 800}},
        {{1920, -200}, {1024, 768}, {0, 0}, {1920, -200, 1024, 768}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MonitorRect(c.position, c.portal, c.frame), c.want)
            << c.position.x() << "," << c.position.y();
}

TEST(Frame, PointerFromTheCursorMetadata)
{
    const QRect monitor(-640, 100, 640, 480);
    struct Case {
        const char *name;
        bool meta;
        uint32_t id;
        QPoint at;
        std::optional<QPoint> want;
        bool hidden;
    };
    const Case cases[] = {
        {"no metadata: nothing said", false, 0, {}, std::nullopt, false},
        {"id 0: no pointer on this monitor", true, 0, {5, 5}, std::nullopt, true},
        {"on the monitor", true, 1, {10, 20}, QPoint(-630, 120), false},
        {"top-left pixel", true, 7, {0, 0}, QPoint(-640, 100), false},
        {"left of the monitor", true, 2, {-5, 0}, QPoint(-645, 100), false},
        // With the monitor's place the position leaves 32 bits: no desktop
        // point.
        {"past 32 bits downwards", true, 3, {0, INT32_MAX}, std::nullopt, false},
        {"past 32 bits leftwards", true, 3, {INT32_MIN, 0}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        // A buffer that carries the pointer alone (no picture) still moves it.
        for (uint32_t size : {0u, 16u * 4u}) {
            TestBuffer b(16 * 4, 0, 16, size);
            if (c.meta)
                b.WithCursor(c.id, c.at.x(), c.at.y());
            const Frame f = ReadFrame(b.buffer, {QSize(4, 4), PixelOrder::BGRX}, monitor);
            EXPECT_EQ(f.pointer, c.want) << c.name << ", chunk size " << size;
            EXPECT_EQ(f.pointerHidden, c.hidden) << c.name << ", chunk size " << size;
            EXPECT_EQ(f.picture.has_value(), size != 0) << c.name;
        }
    }
}

TEST(Frame, DamageInDesktopPixelsClippedToTheMonitor)
{
    const QRect monitor(100, 50, 40, 30);
    struct Case {
        const char *name;
        bool meta;
        std::vector<spa_region> regions;
        size_t room;
        bool whole;
        QRegion want;
    };
    const Case cases[] = {
        {"no metadata: the whole monitor", false, {}, 0, true, {}},
        {"empty list: nothing changed", true, {}, 4, false, {}},
        {"one rectangle", true, {{{2, 3}, {4, 5}}}, 4, false, QRegion(102, 53, 4, 5)},
        {"two rectangles",
         true,
         {{{0, 0}, {1, 1}}, {{39, 29}, {1, 1}}},
         4,
         false,
         QRegion(100, 50, 1, 1) + QRegion(139, 79, 1, 1)},
        {"a list that fills its room",
         true,
         {{{0, 0}, {2, 2}}, {{5, 5}, {1, 1}}},
         2,
         false,
         QRegion(100, 50, 2, 2) + QRegion(105, 55, 1, 1)},
        {"reaching past the monitor",
         true,
         {{{30, 20}, {100, 100}}},
         4,
         false,
         QRegion(130, 70, 10, 10)},
        // With the monitor's place the position leaves 32 bits.
        {"far right of the monitor", true, {{{INT32_MAX - 10, 0}, {100, 5}}}, 4, false, {}},
        {"far left of the monitor, as wide as can be",
         true,
         {{{INT32_MIN, 0}, {UINT32_MAX, 5}}},
         4,
         false,
         {}},
        {"an invalid entry ends the list",
         true,
         {{{0, 0}, {1, 1}}, {{1, 1}, {0, 5}}, {{9, 9}, {1, 1}}},
         4,
         false,
         QRegion(100, 50, 1, 1)},
    };
    for (const Case &c : cases) {
        TestBuffer b(40 * 4 * 30, 0, 40 * 4, 40 * 4 * 30);
        if (c.meta)
            b.WithDamage(c.regions, c.room);
        const Frame f = ReadFrame(b.buffer, {QSize(40, 30), PixelOrder::BGRX}, monitor);
        ASSERT_TRUE(f.picture) << c.name;
        EXPECT_EQ(f.damage.whole, c.whole) << c.name;
        EXPECT_EQ(f.damage.region, c.want) << c.name;
    }
}

}  // namespace
