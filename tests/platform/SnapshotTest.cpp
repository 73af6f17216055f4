// The running snapshot's view of an area: where its bits point, and when
// there is none; the same for a read of an area without a snapshot.

#include "ScreenDC.h"
#include "fake/FakeScreenDC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::FakeScreenDC;
using platform::PixelView;

// Column and row go into red and green, and with 120 by 90 pixels neither wraps at 256, so no two
// pixels are alike and a view shifted by even one row or column fails the byte comparison. Pixel
// (59, 59) gets red 59, green 59 and blue (295 + 59) & 0xFF = 98.
QImage PatternScreen()
{
    QImage screen(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            screen.setPixel(x, y, qRgb(x, y, (x * 5 + y) & 0xFF));
    return screen;
}

TEST(SnapshotView, PointsAtTheAreaWhenTheSnapshotHoldsAllOfIt)
{
    struct Case {
        const char *what;
        QRect snapshot, area;
        bool held;
    };
    // The snapshot {10, 20, 50, 40} covers columns 10 to 59 and rows 20 to 59, so {59, 59, 1, 1}
    // is its last pixel, while {50, 30, 11, 5} needs column 60 and {12, 19, 5, 5} needs row 19. A
    // snapshot at {-5, -5, 30, 30} keeps just what lies on the screen: -5 + 30 = 25 columns and
    // rows.
    const Case cases[] = {
        {"the snapshot's own area", {10, 20, 50, 40}, {10, 20, 50, 40}, true},
        {"a part inside it", {10, 20, 50, 40}, {23, 31, 7, 5}, true},
        {"its bottom right pixel", {10, 20, 50, 40}, {59, 59, 1, 1}, true},
        {"reaching past its right edge", {10, 20, 50, 40}, {50, 30, 11, 5}, false},
        {"reaching above it", {10, 20, 50, 40}, {12, 19, 5, 5}, false},
        {"partly off the screen", {-5, -5, 30, 30}, {-5, -5, 30, 30}, false},
        {"the on-screen part of that", {-5, -5, 30, 30}, {0, 0, 25, 25}, true},
        {"an empty area", {10, 20, 50, 40}, {15, 25, 0, 0}, false},
    };
    FakeScreenDC dc(PatternScreen());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one round of the loop, so each case starts without a snapshot left over from
        // the one before.
        platform::ScreenSnapshot snapshot(dc, c.snapshot);
        const PixelView view = dc.SnapshotView(c.area);
        // An ASSERT and not an EXPECT: the rows below are read through this pointer.
        ASSERT_EQ(view.bits != nullptr, c.held);
        if (!c.held)
            continue;
        EXPECT_EQ(view.area, c.area);
        for (int y = 0; y < c.area.height(); ++y) {
            const QImage &screen = dc.Screen();
            // RGB32 takes four bytes per pixel: for the area {23, 31, 7, 5} each row starts 92
            // bytes into the scan line and 28 bytes are compared.
            const uchar *want = screen.constScanLine(c.area.y() + y) + qsizetype(c.area.x()) * 4;
            // Goes row by row through the view's own stride, because rows of a part need not lie
            // next to each other in memory.
            EXPECT_EQ(std::memcmp(view.bits + view.stride * y, want, size_t(c.area.width()) * 4), 0)
                << "row " << y;
        }
    }
}

TEST(SnapshotView, HoldsTheFurtherAreasReadAlong)
{
    FakeScreenDC dc(PatternScreen());
    const QRect area(40, 30, 20, 10);
    const struct {
        const char *what;
        QRect rect;
        bool held;
    } more[] = {
        {"a row across the screen", {0, 70, 120, 1}, true},
        {"a column down the screen", {5, 0, 1, 90}, true},
        {"one pixel", {100, 3, 1, 1}, true},
        {"one pixel inside the area", {45, 35, 1, 1}, true},
        {"partly off the screen", {110, 80, 20, 20}, false},
        {"an empty area", {10, 10, 0, 0}, false},
    };
    std::vector<QRect> rects;
    for (const auto &m : more)
        rects.push_back(m.rect);
    // Taken before the snapshot starts, so the difference counts its reads alone: the area, the
    // row, the column and the pixel at (100, 3) make 4. The pixel at (45, 35) lies within the
    // area's columns 40 to 59 and rows 30 to 39 and costs none; the last two entries are not read
    // at all.
    const int reads = dc.Reads();
    platform::ScreenSnapshot snapshot(dc, area, rects);
    // One read for the area and one for each further area on the screen
    // beyond it.
    EXPECT_EQ(dc.Reads() - reads, 4);
    const QImage &screen = dc.Screen();
    for (const auto &m : more) {
        SCOPED_TRACE(m.what);
        const PixelView view = dc.SnapshotView(m.rect);
        ASSERT_EQ(view.bits != nullptr, m.held);
        if (!m.held)
            continue;
        for (int y = 0; y < m.rect.height(); ++y) {
            const uchar *want = screen.constScanLine(m.rect.y() + y) + qsizetype(m.rect.x()) * 4;
            EXPECT_EQ(std::memcmp(view.bits + view.stride * y, want, size_t(m.rect.width()) * 4), 0)
                << "row " << y;
        }
        // Its pixels are read from the snapshot, not from the screen.
        const int before = dc.Reads();
        const QRgb rgb = screen.pixel(m.rect.x(), m.rect.y());
        // Pixel() gives red in the lowest byte and blue in the third, the reverse of QRgb. At
        // (100, 3) the colours are 100, 3 and 503 & 0xFF = 247, which makes 0xF70364.
        EXPECT_EQ(dc.Pixel(m.rect.x(), m.rect.y()),
                  uint32_t(qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16));
        EXPECT_EQ(dc.Reads(), before);
    }
    ASSERT_NE(dc.SnapshotView(area).bits, nullptr);
    EXPECT_EQ(std::memcmp(dc.SnapshotView(area).bits, screen.constScanLine(area.y()) + area.x() * 4,
                          size_t(area.width()) * 4),
              0);
    // A part of the screen between them is no part of the snapshot.
    EXPECT_EQ(dc.SnapshotView(QRect(0, 69, 120, 2)).bits, nullptr);
}

TEST(SnapshotView, IsNullWithoutARunningReadableSnapshot)
{
    FakeScreenDC dc(PatternScreen());
    const QRect area(10, 10, 20, 20);
    EXPECT_EQ(dc.SnapshotView(area).bits, nullptr) << "before any snapshot";
    {
        platform::ScreenSnapshot snapshot(dc, area);
        EXPECT_NE(dc.SnapshotView(area).bits, nullptr);
    }
    EXPECT_EQ(dc.SnapshotView(area).bits, nullptr) << "after the snapshot ended";
    // Set before the second snapshot is constructed, so its read fails. The object then exists as
    // usual, and only the null view tells that it holds nothing.
    dc.SetUnreadable(true);
    platform::ScreenSnapshot snapshot(dc, area);
    EXPECT_EQ(dc.SnapshotView(area).bits, nullptr) << "the read failed";
}

TEST(Read, GivesTheAreaInOneReadAndEndsARunningSnapshot)
{
    struct Case {
        const char *what;
        QRect area;
        bool read;
    };
    // The screen's last column is 119, and {100, 10, 21, 1} would need column 120. Unlike a
    // snapshot, which keeps the on-screen part, a read that leaves the screen gives nothing.
    const Case cases[] = {
        {"a row across the screen", {0, 40, 120, 1}, true},
        {"a column down the screen", {70, 0, 1, 90}, true},
        {"a rectangle inside", {23, 31, 7, 5}, true},
        {"the bottom right pixel", {119, 89, 1, 1}, true},
        {"reaching off the right edge", {100, 10, 21, 1}, false},
        {"above the screen", {10, -1, 1, 5}, false},
        {"an empty area", {10, 20, 0, 0}, false},
    };
    FakeScreenDC dc(PatternScreen());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int reads = dc.Reads();
        const PixelView view = dc.Read(c.area);
        ASSERT_EQ(view.bits != nullptr, c.read);
        if (!c.read)
            continue;
        // A column of 90 rows must also come from a single read, not one per row.
        EXPECT_EQ(dc.Reads() - reads, 1);
        EXPECT_EQ(view.area, c.area);
        for (int y = 0; y < c.area.height(); ++y) {
            const QImage &screen = dc.Screen();
            const uchar *want = screen.constScanLine(c.area.y() + y) + qsizetype(c.area.x()) * 4;
            EXPECT_EQ(std::memcmp(view.bits + view.stride * y, want, size_t(c.area.width()) * 4), 0)
                << "row " << y;
        }
    }

    // The read takes the memory a snapshot's view would point into: the
    // snapshot ends with it.
    const QRect area(10, 10, 20, 20);
    platform::ScreenSnapshot snapshot(dc, area);
    ASSERT_NE(dc.SnapshotView(area).bits, nullptr);
    EXPECT_NE(dc.Read(QRect(0, 50, 120, 1)).bits, nullptr);
    EXPECT_EQ(dc.SnapshotView(area).bits, nullptr);

    dc.SetUnreadable(true);
    EXPECT_EQ(dc.Read(area).bits, nullptr) << "the read failed";
}

}  // namespace
