// The view's marks over the picture: where a screen pixel lies in the
// picture (against pixel replication's formula and against the resampler
// itself), the grid, the pixel's mark and the crosshair, and the grid's
// shade.

#include "Capture.h"
#include "PictureMap.h"
#include "ViewMarks.h"
#include "filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using view::TViewMarks;
using view::TViewOptions;

// ---------------------------------------------------------------------------
// Where a screen pixel lies in the picture
// ---------------------------------------------------------------------------

// Replication's own formula: picture pixel d shows start + d * size / picture.
TEST(ShownBy, MatchesReplication)
{
    for (int size = 1; size <= 40; ++size)
        for (int picture = size; picture <= 3 * size + 7; ++picture) {
            const int start = 100;
            for (int i = start; i < start + size; ++i) {
                const auto [first, end] = view::ShownBy(i, i, start, size, picture);
                for (int d = 0; d < picture; ++d) {
                    const bool shows = start + int64_t(d) * size / picture == i;
                    ASSERT_EQ(shows, d >= first && d < end)
                        << "size " << size << ", picture " << picture << ", i " << i << ", d " << d;
                }
            }
        }
}

// The resampler's own picture: a row of black pixels with one white one,
// resampled; the picture pixels given for the white one are those at least
// half white (the tent's weight on it at least 1/2), and no others are more
// than half white.
TEST(SmoothShownBy, MatchesTheResampler)
{
    for (int size : {2, 3, 5, 12, 30})
        for (int picture : {size, size + 1, 2 * size, 4 * size - 3, 8 * size, 64 * size + 5}) {
            const int rows = 2;
            std::vector<uint32_t> source(size_t(size) * rows), dest(size_t(picture) * rows);
            for (int j = 0; j < size; ++j) {
                std::fill(source.begin(), source.end(), 0u);
                for (int y = 0; y < rows; ++y)
                    source[size_t(y) * size + j] = 0xFFFFFFu;
                ASSERT_TRUE(StretchPixels32(
                    reinterpret_cast<const unsigned char *>(source.data()), size * 4, size, rows,
                    reinterpret_cast<unsigned char *>(dest.data()), picture * 4, picture, rows));
                const auto [first, end] = view::SmoothShownBy(40 + j, 40 + j, 40, size, picture);
                for (int d = 0; d < picture; ++d) {
                    const unsigned value = dest[size_t(d)] & 0xFF;
                    if (d >= first && d < end)
                        ASSERT_GE(value, 128u) << "size " << size << ", picture " << picture
                                               << ", j " << j << ", d " << d;
                    else
                        ASSERT_LE(value, 128u) << "size " << size << ", picture " << picture
                                               << ", j " << j << ", d " << d;
                }
            }
        }
}

TEST(SmoothShownBy, IsTheIdentityAtScaleOne)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(view::SmoothShownBy(i, i, 0, 9, 9), std::make_pair(i, i + 1));
}

TEST(SmoothShownBy, CoversThePictureOnceAlsoWhenSmaller)
{
    for (int size : {2, 7, 31})
        for (int picture : {2, 5, size, 3 * size}) {
            int next = 0;
            for (int j = 0; j < size; ++j) {
                const auto [first, end] = view::SmoothShownBy(j, j, 0, size, picture);
                EXPECT_EQ(first, next);
                EXPECT_GE(end, first);
                next = end;
            }
            EXPECT_EQ(next, picture) << "size " << size << ", picture " << picture;
        }
}

// ---------------------------------------------------------------------------
// Worked examples
// ---------------------------------------------------------------------------

// A 3 × 3 area at factor 8 in a 24 × 24 picture, the pointer in the middle:
// its block is (8, 8) to (15, 15).
TEST(ViewMarks, GridAroundTheMiddleBlock)
{
    const QRect area(10, 20, 3, 3);
    const TViewMarks marks =
        view::ViewMarks({.grid = true}, area, QSize(24, 24), 8, false, QPoint(11, 21));
    const std::vector<QRect> grid{
        // x = 8 and 16, y = 8 and 16; the lines at 8 pass through the block.
        QRect(8, 0, 1, 8), QRect(8, 16, 1, 8), QRect(16, 0, 1, 24),
        QRect(0, 8, 8, 1), QRect(16, 8, 8, 1), QRect(0, 16, 24, 1),
    };
    EXPECT_EQ(marks.grid, grid);
    EXPECT_TRUE(marks.shade.empty());
    EXPECT_TRUE(marks.lines.empty());
}

TEST(ViewMarks, MarkJustOutsideTheBlock)
{
    const TViewMarks marks = view::ViewMarks({.mark = true}, QRect(10, 20, 3, 3), QSize(24, 24), 8,
                                             false, QPoint(11, 21));
    const std::vector<QRect> lines{QRect(7, 7, 10, 1), QRect(7, 16, 10, 1), QRect(7, 8, 1, 8),
                                   QRect(16, 8, 1, 8)};
    const std::vector<QRect> shade{QRect(6, 6, 12, 2), QRect(6, 16, 12, 2), QRect(6, 8, 2, 8),
                                   QRect(16, 8, 2, 8)};
    EXPECT_EQ(marks.lines, lines);
    EXPECT_EQ(marks.shade, shade);
    EXPECT_TRUE(marks.grid.empty());
}

// The crosshair through the block's middle (row and column 12), on a rim,
// leaving the block and the mark's two pixels round it clear.
TEST(ViewMarks, CrosshairClearOfBlockAndMark)
{
    const TViewMarks marks = view::ViewMarks({.mark = true, .crosshair = true}, QRect(10, 20, 3, 3),
                                             QSize(24, 24), 8, false, QPoint(11, 21));
    const std::vector<QRect> lines{
        QRect(7, 7, 10, 1), QRect(7, 16, 10, 1), QRect(7, 8, 1, 8),  QRect(16, 8, 1, 8),
        QRect(0, 12, 6, 1), QRect(18, 12, 6, 1), QRect(12, 0, 1, 6), QRect(12, 18, 1, 6),
    };
    const std::vector<QRect> shade{
        QRect(6, 6, 12, 2), QRect(6, 16, 12, 2), QRect(6, 8, 2, 8),  QRect(16, 8, 2, 8),
        QRect(0, 11, 6, 3), QRect(18, 11, 6, 3), QRect(11, 0, 3, 6), QRect(11, 18, 3, 6),
    };
    EXPECT_EQ(marks.lines, lines);
    EXPECT_EQ(marks.shade, shade);
}

TEST(ViewMarks, NoGridWhenSmoothOrBlocksTooSmall)
{
    EXPECT_TRUE(view::GridPossible(8, false));
    EXPECT_TRUE(view::GridPossible(64, false));
    EXPECT_FALSE(view::GridPossible(7, false));
    EXPECT_FALSE(view::GridPossible(8, true));
    EXPECT_FALSE(view::GridPossible(64, true));
}

// A smooth picture the resampler refuses is white: nothing to mark.
TEST(ViewMarks, NoneOverARefusedSmoothPicture)
{
    const TViewOptions all{true, true, true};
    EXPECT_EQ(view::ViewMarks(all, QRect(0, 0, 1, 5), QSize(64, 320), 64, true, QPoint(0, 2)),
              TViewMarks{});
    EXPECT_EQ(view::ViewMarks(all, QRect(0, 0, 5, 1), QSize(320, 64), 64, true, QPoint(2, 0)),
              TViewMarks{});
    EXPECT_EQ(view::ViewMarks(all, QRect(), QSize(320, 64), 64, false, QPoint(2, 0)), TViewMarks{});
}

// ---------------------------------------------------------------------------
// Every factor, smooth or not, every place of the pixel, every option
// ---------------------------------------------------------------------------

enum class TPlace { Centre, Left, Right, Top, Bottom, TopLeft, BottomRight, Outside };

struct MarksCase {
    std::string label;
    int factor;
    bool smooth;
    TPlace place;
    TViewOptions options;
};

std::ostream &operator<<(std::ostream &out, const MarksCase &c) { return out << c.label; }

std::vector<MarksCase> AllCases()
{
    const std::pair<TPlace, const char *> places[] = {
        {TPlace::Centre, "Centre"},
        {TPlace::Left, "LeftEdge"},
        {TPlace::Right, "RightEdge"},
        {TPlace::Top, "TopEdge"},
        {TPlace::Bottom, "BottomEdge"},
        {TPlace::TopLeft, "TopLeftCorner"},
        {TPlace::BottomRight, "BottomRightCorner"},
        {TPlace::Outside, "OutsideTheArea"},
    };
    const std::pair<TViewOptions, const char *> options[] = {
        {{.grid = true}, "Grid"},
        {{.mark = true}, "Mark"},
        {{.crosshair = true}, "Crosshair"},
        {{true, true, true}, "All"},
    };
    std::vector<MarksCase> cases;
    for (int factor : {1, 2, 4, 8, 16, 64})
        for (bool smooth : {false, true})
            for (const auto &[place, placeName] : places)
                for (const auto &[option, optionName] : options)
                    cases.push_back({"Factor" + std::to_string(factor) +
                                         (smooth ? "Smooth" : "Blocks") + placeName + optionName,
                                     factor, smooth, place, option});
    return cases;
}

// A picture of odd size, so that the blocks are not all of one width.
constexpr QSize Picture(203, 151);
constexpr QPoint Pointer(1000, 500);

class ViewMarksTest : public testing::TestWithParam<MarksCase> {
protected:
    void SetUp() override
    {
        const MarksCase &c = GetParam();
        const TCaptureGeometry g =
            CaptureGeometry(Picture.width(), Picture.height(), c.factor, Pointer);
        area = QRect(g.origin, QSize(g.w, g.h));
        switch (c.place) {
        case TPlace::Centre:
            pixel = Pointer;
            break;
        case TPlace::Left:
            pixel = QPoint(area.left(), Pointer.y());
            break;
        case TPlace::Right:
            pixel = QPoint(area.right(), Pointer.y());
            break;
        case TPlace::Top:
            pixel = QPoint(Pointer.x(), area.top());
            break;
        case TPlace::Bottom:
            pixel = QPoint(Pointer.x(), area.bottom());
            break;
        case TPlace::TopLeft:
            pixel = area.topLeft();
            break;
        case TPlace::BottomRight:
            pixel = area.bottomRight();
            break;
        case TPlace::Outside:
            pixel = QPoint(area.right() + 1, Pointer.y());
            break;
        }
        marks = view::ViewMarks(c.options, area, Picture, c.factor, c.smooth, pixel);
    }

    // The screen pixel picture pixel d shows along an axis, worked out from
    // the way the picture is made: replication's formula, or the resampler's
    // nearest source pixel (corner-aligned, ties to the later one).
    int Shown(int d, int start, int size, int picture) const
    {
        if (!GetParam().smooth)
            return start + int(int64_t(d) * size / picture);
        return start +
               int((2 * int64_t(d) * (size - 1) + (picture - 1)) / (2 * int64_t(picture - 1)));
    }
    int ShownX(int x) const { return Shown(x, area.left(), area.width(), Picture.width()); }
    int ShownY(int y) const { return Shown(y, area.top(), area.height(), Picture.height()); }
    bool InBlock(int x, int y) const { return ShownX(x) == pixel.x() && ShownY(y) == pixel.y(); }

    // The pixel's block's bounds, worked out pixel by pixel; empty when the
    // pixel is not shown.
    QRect Block() const
    {
        QRect block;
        for (int y = 0; y < Picture.height(); ++y)
            for (int x = 0; x < Picture.width(); ++x)
                if (InBlock(x, y))
                    block |= QRect(x, y, 1, 1);
        return block;
    }

    using TMask = std::vector<uint8_t>;
    static TMask Mask(const std::vector<QRect> &rects)
    {
        TMask mask(size_t(Picture.width()) * Picture.height());
        for (const QRect &r : rects)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    mask[size_t(y) * Picture.width() + x] = 1;
        return mask;
    }
    template <typename F>
    static TMask MaskOf(F covered)
    {
        TMask mask(size_t(Picture.width()) * Picture.height());
        for (int y = 0; y < Picture.height(); ++y)
            for (int x = 0; x < Picture.width(); ++x)
                mask[size_t(y) * Picture.width() + x] = covered(x, y) ? 1 : 0;
        return mask;
    }
    // The first pixel where two masks differ, for the failure message.
    static std::string Difference(const TMask &got, const TMask &expected)
    {
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expected[i])
                return "at (" + std::to_string(i % Picture.width()) + ", " +
                       std::to_string(i / Picture.width()) + "): got " + std::to_string(got[i]) +
                       ", expected " + std::to_string(expected[i]);
        return "none";
    }

    QRect area;
    QPoint pixel;
    TViewMarks marks;
};

TEST_P(ViewMarksTest, EveryRectangleIsInThePicture)
{
    const QRect bounds(QPoint(0, 0), Picture);
    for (const auto *list : {&marks.grid, &marks.shade, &marks.lines})
        for (const QRect &r : *list) {
            EXPECT_FALSE(r.isEmpty());
            EXPECT_TRUE(bounds.contains(r))
                << r.x() << ", " << r.y() << " " << r.width() << " × " << r.height();
        }
}

TEST_P(ViewMarksTest, NeverCoverThePixelsBlock)
{
    const QRect block = Block();
    if (GetParam().place == TPlace::Outside) {
        EXPECT_TRUE(block.isEmpty());
        return;
    }
    ASSERT_FALSE(block.isEmpty());
    for (const auto *list : {&marks.grid, &marks.shade, &marks.lines})
        for (const QRect &r : *list)
            EXPECT_FALSE(r.intersects(block))
                << r.x() << ", " << r.y() << " " << r.width() << " × " << r.height();
}

TEST_P(ViewMarksTest, GridOnTheBlockBoundaries)
{
    const MarksCase &c = GetParam();
    const bool drawn = c.options.grid && !c.smooth && c.factor >= 8;
    const TMask expected = MaskOf([&](int x, int y) {
        if (!drawn || InBlock(x, y))
            return false;
        return (x > 0 && ShownX(x) != ShownX(x - 1)) || (y > 0 && ShownY(y) != ShownY(y - 1));
    });
    const TMask got = Mask(marks.grid);
    EXPECT_EQ(got, expected) << Difference(got, expected);
    EXPECT_EQ(marks.grid.empty(), !drawn);
}

TEST_P(ViewMarksTest, MarkAndCrosshairWhereTheRulesSay)
{
    const MarksCase &c = GetParam();
    const QRect block = Block();
    const bool shown = c.place != TPlace::Outside;
    const bool marked = shown && c.options.mark && c.factor >= 4;
    const bool crossed = shown && c.options.crosshair;
    // Chebyshev distance of a pixel outside the block from it.
    const auto distance = [&](int x, int y) {
        const int dx = x < block.left()    ? block.left() - x
                       : x > block.right() ? x - block.right()
                                           : 0;
        const int dy = y < block.top()      ? block.top() - y
                       : y > block.bottom() ? y - block.bottom()
                                            : 0;
        return std::max(dx, dy);
    };
    const int cx = block.left() + block.width() / 2, cy = block.top() + block.height() / 2;
    const int clear = marked ? 2 : 0;
    const TMask lines = MaskOf([&](int x, int y) {
        if (!shown || block.contains(x, y))
            return false;
        return (marked && distance(x, y) == 1) ||
               (crossed && (x == cx || y == cy) && distance(x, y) > clear);
    });
    const TMask shade = MaskOf([&](int x, int y) {
        if (!shown || block.contains(x, y))
            return false;
        return (marked && distance(x, y) <= 2) ||
               (crossed && (std::abs(x - cx) <= 1 || std::abs(y - cy) <= 1) &&
                distance(x, y) > clear);
    });
    const TMask gotLines = Mask(marks.lines), gotShade = Mask(marks.shade);
    EXPECT_EQ(gotLines, lines) << Difference(gotLines, lines);
    EXPECT_EQ(gotShade, shade) << Difference(gotShade, shade);
    EXPECT_EQ(marks.lines.empty(), !marked && !crossed);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ViewMarksTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<MarksCase> &info) {
                             return info.param.label;
                         });

// ---------------------------------------------------------------------------
// The grid's shade
// ---------------------------------------------------------------------------

// Rec. 709 luma of 0xffRRGGBB, 0 to 255.
double Luma(uint32_t c)
{
    return 0.2126 * (c >> 16 & 0xFF) + 0.7152 * (c >> 8 & 0xFF) + 0.0722 * (c & 0xFF);
}

struct ShadeCase {
    const char *label;
    uint32_t colour, shaded;
};

std::ostream &operator<<(std::ostream &out, const ShadeCase &c) { return out << c.label; }

class GridShadeTest : public testing::TestWithParam<ShadeCase> {};

TEST_P(GridShadeTest, ShowsOnThePixel)
{
    const ShadeCase &c = GetParam();
    EXPECT_EQ(view::GridShade(c.colour), c.shaded);
    // At least a quarter of the luma's range either way.
    EXPECT_GE(std::abs(Luma(view::GridShade(c.colour)) - Luma(c.colour)), 63.0);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, GridShadeTest,
    testing::Values(ShadeCase{"Black", 0xFF000000u, 0xFF7F7F7Fu},
                    ShadeCase{"White", 0xFFFFFFFFu, 0xFF7F7F7Fu},
                    ShadeCase{"MidGreyDarkened", 0xFF808080u, 0xFF404040u},
                    ShadeCase{"MidGreyBelowLightened", 0xFF7F7F7Fu, 0xFFBFBFBFu},
                    ShadeCase{"BlueIsDark", 0xFF0000FFu, 0xFF7F7FFFu},
                    ShadeCase{"YellowIsLight", 0xFFFFFF00u, 0xFF7F7F00u},
                    ShadeCase{"AlphaIgnored", 0x00FFFFFFu, 0xFF7F7F7Fu}),
    [](const testing::TestParamInfo<ShadeCase> &info) { return std::string(info.param.label); });

static_assert(view::GridShade(0xFF000000u) == 0xFF7F7F7Fu, "usable in constant expressions");

// Every colour on a lattice through the cube (each channel in steps of 15,
// 0 to 255) moves by a quarter of the luma's range, and stays opaque.
TEST(GridShade, ShowsOnEveryColour)
{
    for (uint32_t r = 0; r <= 255; r += 15)
        for (uint32_t g = 0; g <= 255; g += 15)
            for (uint32_t b = 0; b <= 255; b += 15) {
                const uint32_t c = 0xFF000000u | r << 16 | g << 8 | b;
                const uint32_t s = view::GridShade(c);
                ASSERT_EQ(s >> 24, 0xFFu);
                ASSERT_GE(std::abs(Luma(s) - Luma(c)), 63.0) << std::hex << c;
            }
    for (uint32_t v = 0; v <= 255; ++v) {
        const uint32_t c = 0xFF000000u | v << 16 | v << 8 | v;
        ASSERT_GE(std::abs(Luma(view::GridShade(c)) - Luma(c)), 63.0) << v;
    }
}

}  // namespace
