// The Inspector's arithmetic, without an application object: notations,
// sample means, contrast, distance, the spacing scan, the history and the
// palette text. Reference values come from the published formulas (CSS
// Color 4, WCAG 2), worked out apart from this code.

#include "GimpPalette.h"
#include "InspectorLogic.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

// Rectangles in failures as "(x, y) w × h", not as their bytes.
void PrintTo(const QRect &r, std::ostream *out)
{
    *out << '(' << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}

namespace {

uint32_t Hex(uint32_t rrggbb) { return ColourOf(rrggbb >> 16, rrggbb >> 8, rrggbb); }

// ---------------------------------------------------------------------------
// Notations
// ---------------------------------------------------------------------------

struct NotationCase {
    const char *name;
    uint32_t rrggbb;
    TNotation notation;
    const char *text;
};

std::ostream &operator<<(std::ostream &out, const NotationCase &c) { return out << c.name; }

class NotationTest : public testing::TestWithParam<NotationCase> {};

TEST_P(NotationTest, WritesTheColour)
{
    const NotationCase &c = GetParam();
    EXPECT_EQ(ColourNotation(Hex(c.rrggbb), c.notation).toStdString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    References, NotationTest,
    testing::Values(
        // The reference values.
        NotationCase{"RedHex", 0xFF0000, TNotation::Hex, "#FF0000"},
        NotationCase{"RedRgb", 0xFF0000, TNotation::Rgb, "rgb(255, 0, 0)"},
        NotationCase{"RedHsl", 0xFF0000, TNotation::Hsl, "hsl(0, 100%, 50%)"},
        NotationCase{"RedHsv", 0xFF0000, TNotation::Hsv, "hsv(0, 100%, 100%)"},
        NotationCase{"RedOklch", 0xFF0000, TNotation::Oklch, "oklch(62.80% 0.2577 29.23)"},
        NotationCase{"RedLab", 0xFF0000, TNotation::Lab, "lab(54.29 80.80 69.89)"},
        NotationCase{"SteelHsl", 0x336699, TNotation::Hsl, "hsl(210, 50%, 40%)"},
        NotationCase{"SteelHsv", 0x336699, TNotation::Hsv, "hsv(210, 66.7%, 60%)"},
        NotationCase{"SteelOklch", 0x336699, TNotation::Oklch, "oklch(49.93% 0.0987 250.43)"},
        NotationCase{"SteelLab", 0x336699, TNotation::Lab, "lab(41.52 -4.57 -33.49)"},
        NotationCase{"BlueOklch", 0x0000FF, TNotation::Oklch, "oklch(45.20% 0.3132 264.05)"},
        NotationCase{"BlueLab", 0x0000FF, TNotation::Lab, "lab(29.57 68.29 -112.03)"},
        NotationCase{"GreyLab", 0x808080, TNotation::Lab, "lab(53.59 0 0)"},
        // Pure primaries beside red and blue.
        NotationCase{"GreenHsl", 0x00FF00, TNotation::Hsl, "hsl(120, 100%, 50%)"},
        NotationCase{"GreenOklch", 0x00FF00, TNotation::Oklch, "oklch(86.64% 0.2948 142.50)"},
        NotationCase{"GreenLab", 0x00FF00, TNotation::Lab, "lab(87.82 -79.27 80.99)"},
        NotationCase{"BlueHsv", 0x0000FF, TNotation::Hsv, "hsv(240, 100%, 100%)"},
        // Black, white and greys: no hue is made up, a and b are zero.
        NotationCase{"BlackHex", 0x000000, TNotation::Hex, "#000000"},
        NotationCase{"BlackHsl", 0x000000, TNotation::Hsl, "hsl(0, 0%, 0%)"},
        NotationCase{"BlackHsv", 0x000000, TNotation::Hsv, "hsv(0, 0%, 0%)"},
        NotationCase{"BlackOklch", 0x000000, TNotation::Oklch, "oklch(0.00% 0 none)"},
        NotationCase{"BlackLab", 0x000000, TNotation::Lab, "lab(0.00 0 0)"},
        NotationCase{"WhiteHsl", 0xFFFFFF, TNotation::Hsl, "hsl(0, 0%, 100%)"},
        NotationCase{"WhiteOklch", 0xFFFFFF, TNotation::Oklch, "oklch(100.00% 0 none)"},
        NotationCase{"WhiteLab", 0xFFFFFF, TNotation::Lab, "lab(100.00 0 0)"},
        NotationCase{"GreyHsl", 0x7F7F7F, TNotation::Hsl, "hsl(0, 0%, 49.8%)"},
        NotationCase{"GreyOklch", 0x808080, TNotation::Oklch, "oklch(59.99% 0 none)"},
        // A near-grey keeps its hue: only exact greys are achromatic.
        NotationCase{"NearGreyHsl", 0x808081, TNotation::Hsl, "hsl(240, 0.4%, 50.4%)"},
        // Hues just below 360 stay below it.
        NotationCase{"HueWrapHsl", 0xFF0001, TNotation::Hsl, "hsl(359.8, 100%, 50%)"},
        NotationCase{"HueWrapHsv", 0xFF0001, TNotation::Hsv, "hsv(359.8, 100%, 100%)"}),
    [](const testing::TestParamInfo<NotationCase> &info) { return std::string(info.param.name); });

TEST(Notation, HueRoundingTo360IsWrittenAsZero)
{
    EXPECT_EQ(HueText(359.996, 2, false).toStdString(), "0.00");
    EXPECT_EQ(HueText(359.994, 2, false).toStdString(), "359.99");
    EXPECT_EQ(HueText(359.96, 1).toStdString(), "0");
    EXPECT_EQ(HueText(359.94, 1).toStdString(), "359.9");
    EXPECT_EQ(HueText(0.0, 2, false).toStdString(), "0.00");
}

TEST(Notation, GreysAreAchromaticAndOthersAreNot)
{
    for (unsigned v : {0u, 1u, 127u, 128u, 254u, 255u}) {
        const uint32_t grey = ColourOf(v, v, v);
        EXPECT_TRUE(IsAchromatic(grey)) << v;
        EXPECT_EQ(ColourOklch(grey).C, 0.0) << v;
        EXPECT_EQ(ColourLab(grey).a, 0.0) << v;
        EXPECT_EQ(ColourLab(grey).b, 0.0) << v;
        EXPECT_FALSE(IsAchromatic(ColourOf(v, v, v ^ 1))) << v;
    }
}

TEST(Notation, UnreadablePixelWritesNothing)
{
    for (TNotation n : AllNotations)
        EXPECT_TRUE(ColourNotation(CLR_INVALID, n).isEmpty());
}

// ---------------------------------------------------------------------------
// Sample means
// ---------------------------------------------------------------------------

struct SampleRectCase {
    const char *name;
    QPoint centre;
    int size;
    QRect expected;
};

TEST(Sample, SquareIsClippedToTheScreen)
{
    const QRect screen(0, 0, 100, 80);
    const SampleRectCase cases[] = {
        {"single pixel", {50, 40}, 1, QRect(50, 40, 1, 1)},
        {"three inside", {50, 40}, 3, QRect(49, 39, 3, 3)},
        {"nine inside", {50, 40}, 9, QRect(46, 36, 9, 9)},
        {"top left corner", {0, 0}, 3, QRect(0, 0, 2, 2)},
        {"bottom right corner", {99, 79}, 9, QRect(95, 75, 5, 5)},
        {"top right corner", {99, 0}, 5, QRect(97, 0, 3, 3)},
        {"left edge", {0, 40}, 5, QRect(0, 38, 3, 5)},
        {"off the screen", {-5, 40}, 3, QRect()},
    };
    for (const SampleRectCase &c : cases)
        EXPECT_EQ(SampleRect(c.centre, c.size, screen), c.expected) << c.name;
}

// The mean of the pixels of `image` within `rect`, as the Inspector takes it.
uint32_t MeanOf(const QImage &image, const QRect &rect)
{
    if (rect.isEmpty())
        return MeanColour(nullptr, 0, QSize());
    return MeanColour(image.constBits() + rect.y() * image.bytesPerLine() + rect.x() * 4,
                      image.bytesPerLine(), rect.size());
}

TEST(Sample, MeanCountsOnlyPixelsOnTheScreenAtEveryCorner)
{
    // Each corner pixel has its own colour; all other pixels are black.
    QImage screen(20, 10, QImage::Format_RGB32);
    screen.fill(Qt::black);
    screen.setPixel(0, 0, qRgb(40, 0, 0));
    screen.setPixel(19, 0, qRgb(0, 40, 0));
    screen.setPixel(0, 9, qRgb(0, 0, 40));
    screen.setPixel(19, 9, qRgb(40, 40, 40));
    struct Case {
        QPoint corner;
        int size;
        uint32_t mean;
    } cases[] = {
        // 3 × 3 at a corner holds 2 × 2 on the screen: 40 / 4 = 10.
        {{0, 0}, 3, ColourOf(10, 0, 0)},
        {{19, 0}, 3, ColourOf(0, 10, 0)},
        {{0, 9}, 3, ColourOf(0, 0, 10)},
        {{19, 9}, 3, ColourOf(10, 10, 10)},
        // 9 × 9 holds 5 × 5: 40 / 25 = 1.6, rounded to 2.
        {{0, 0}, 9, ColourOf(2, 0, 0)},
        {{19, 9}, 9, ColourOf(2, 2, 2)},
        {{0, 0}, 1, ColourOf(40, 0, 0)},
    };
    for (const Case &c : cases) {
        const QRect rect = SampleRect(c.corner, c.size, screen.rect());
        EXPECT_EQ(MeanOf(screen, rect), c.mean)
            << c.corner.x() << "," << c.corner.y() << " size " << c.size;
    }
}

TEST(Sample, MeanRoundsHalvesUp)
{
    QImage area(2, 1, QImage::Format_RGB32);
    // Red 0 and 1: 0.5 goes up; green 10 and 11: 10.5 up; blue 0 and 255.
    area.setPixel(0, 0, qRgb(0, 10, 0));
    area.setPixel(1, 0, qRgb(1, 11, 255));
    EXPECT_EQ(MeanOf(area, area.rect()), ColourOf(1, 11, 128));
    QImage three(3, 1, QImage::Format_RGB32);
    // 1 / 3 goes down, 2 / 3 goes up.
    three.setPixel(0, 0, qRgb(1, 2, 0));
    three.setPixel(1, 0, qRgb(0, 0, 0));
    three.setPixel(2, 0, qRgb(0, 0, 0));
    EXPECT_EQ(MeanOf(three, three.rect()), ColourOf(0, 1, 0));
    EXPECT_EQ(MeanOf(three, QRect()), CLR_INVALID);
}

// ---------------------------------------------------------------------------
// Contrast
// ---------------------------------------------------------------------------

struct ContrastCase {
    uint32_t a, b;
    double ratio;
    const char *text;
    TContrastMarks marks;  // AA, AA large, AAA, AAA large
};

TEST(Contrast, RatiosTextsAndPassMarks)
{
    const ContrastCase cases[] = {
        {0xFF0000, 0x0000FF, 2.1489, "2.14:1", {false, false, false, false}},
        {0x767676, 0xFFFFFF, 4.5422, "4.54:1", {true, true, false, true}},
        {0x777777, 0xFFFFFF, 4.4781, "4.47:1", {false, true, false, false}},
        {0xFFFFFF, 0x000000, 21.0, "21.00:1", {true, true, true, true}},
        // Just above and below the large-text AA mark and at the AAA mark.
        {0x949494, 0xFFFFFF, 3.0335, "3.03:1", {false, true, false, false}},
        {0x959595, 0xFFFFFF, 2.9953, "2.99:1", {false, false, false, false}},
        {0x595959, 0xFFFFFF, 7.0047, "7.00:1", {true, true, true, true}},
        {0x336699, 0x336699, 1.0, "1.00:1", {false, false, false, false}},
    };
    for (const ContrastCase &c : cases) {
        SCOPED_TRACE(ColourNotation(Hex(c.a), TNotation::Hex).toStdString() + " / " +
                     ColourNotation(Hex(c.b), TNotation::Hex).toStdString());
        const double ratio = ContrastRatio(Hex(c.a), Hex(c.b));
        EXPECT_NEAR(ratio, c.ratio, 5e-5);
        EXPECT_EQ(ContrastRatio(Hex(c.b), Hex(c.a)), ratio);
        EXPECT_EQ(ContrastText(ratio).toStdString(), c.text);
        EXPECT_EQ(ContrastMarks(ratio), c.marks);
    }
}

TEST(Contrast, NeverRoundsUpAcrossAThreshold)
{
    const struct {
        double ratio;
        int hundredths;
        TContrastMarks marks;
    } cases[] = {
        {4.499, 449, {false, true, false, false}},  {4.4999999, 449, {false, true, false, false}},
        {4.5, 450, {true, true, false, true}},      {4.509, 450, {true, true, false, true}},
        {6.9999, 699, {true, true, false, true}},   {7.0, 700, {true, true, true, true}},
        {2.999, 299, {false, false, false, false}}, {3.0, 300, {false, true, false, false}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ContrastHundredths(c.ratio), c.hundredths) << c.ratio;
        EXPECT_EQ(ContrastMarks(c.ratio), c.marks) << c.ratio;
    }
    EXPECT_EQ(ContrastText(4.499).toStdString(), "4.49:1");
    EXPECT_EQ(ContrastMarksText({true, true, false, true}).toStdString(),
              "AA pass · AA large pass · AAA fail · AAA large pass");
}

TEST(Contrast, LuminanceOfBlackAndWhite)
{
    EXPECT_EQ(RelativeLuminance(Hex(0x000000)), 0.0);
    EXPECT_NEAR(RelativeLuminance(Hex(0xFFFFFF)), 1.0, 1e-12);
    EXPECT_NEAR(RelativeLuminance(Hex(0xFF0000)), 0.2126, 1e-12);
}

// ---------------------------------------------------------------------------
// Distance
// ---------------------------------------------------------------------------

TEST(Distance, LengthAngleAndMillimetres)
{
    const struct {
        QPoint position, ref;
        std::optional<QSizeF> mmPerPixel;
        const char *text;
    } cases[] = {
        {{40, 10}, {10, 50}, std::nullopt, "Dx=30; Dy=-40; 50.00 px at 53.1°"},
        {{40, 10}, {10, 50}, QSizeF(0.25, 0.25), "Dx=30; Dy=-40; 50.00 px at 53.1°; 12.50 mm"},
        {{5, 7}, {10, 7}, std::nullopt, "Dx=-5; Dy=0; 5.00 px at 180°"},
        {{10, 12}, {10, 7}, std::nullopt, "Dx=0; Dy=5; 5.00 px at 270°"},
        {{10, 7}, {10, 7}, std::nullopt, "Dx=0; Dy=0; 0.00 px at 0°"},
        // Pixels that are not square: each axis by its own size.
        {{13, 4}, {10, 0}, QSizeF(1.0, 0.5), "Dx=3; Dy=4; 5.00 px at 306.9°; 3.61 mm"},
        // An unknown physical size leaves the millimetres out.
        {{13, 4}, {10, 0}, QSizeF(0, 0), "Dx=3; Dy=4; 5.00 px at 306.9°"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DistanceRowText(Distance(c.position, c.ref, c.mmPerPixel)).toStdString(), c.text);
}

// The reference point on one monitor and the pointer on another: the
// millimetres need one pixel size for both.
TEST(Distance, MillimetresOnlyWithOnePixelSizeForBothPoints)
{
    const QSizeF fine(0.2, 0.2), coarse(0.28, 0.28), unknown(0, 0);
    const struct {
        const char *what;
        std::optional<QSizeF> atPosition, atRef;
        const char *text;
    } cases[] = {
        {"one monitor", fine, fine, "Dx=30; Dy=-40; 50.00 px at 53.1°; 10.00 mm"},
        {"two of one model, within 1 %", fine, QSizeF(0.2015, 0.199),
         "Dx=30; Dy=-40; 50.00 px at 53.1°; 10.00 mm"},
        {"pitches that differ", fine, coarse,
         "Dx=30; Dy=-40; 50.00 px at 53.1°; no mm: pixel sizes differ"},
        {"the other way round", coarse, fine,
         "Dx=30; Dy=-40; 50.00 px at 53.1°; no mm: pixel sizes differ"},
        {"the reference's monitor of unknown size", fine, std::nullopt,
         "Dx=30; Dy=-40; 50.00 px at 53.1°"},
        {"the pointer's monitor of unknown size", unknown, fine,
         "Dx=30; Dy=-40; 50.00 px at 53.1°"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            DistanceRowText(Distance({40, 10}, {10, 50}, c.atPosition, c.atRef)).toStdString(),
            c.text)
            << c.what;
}

TEST(Distance, DifferencesWrapAsTheStatusLineWritesThem)
{
    const TDistance d = Distance(QPoint(INT_MIN, 0), QPoint(1, 0), std::nullopt);
    EXPECT_EQ(d.dx, INT_MAX);
}

// ---------------------------------------------------------------------------
// Spacing
// ---------------------------------------------------------------------------

struct RunCase {
    const char *name;
    std::vector<uint32_t> line;
    int at;
    int tolerance;
    TRun run;
};

std::ostream &operator<<(std::ostream &out, const RunCase &c) { return out << c.name; }

class RunTest : public testing::TestWithParam<RunCase> {};

TEST_P(RunTest, FindsTheEdges)
{
    const RunCase &c = GetParam();
    const TRun run = RunAround(c.line, c.at, c.tolerance);
    EXPECT_EQ(run.first, c.run.first);
    EXPECT_EQ(run.last, c.run.last);
}

std::vector<uint32_t> Flat(int n, uint32_t colour = 0x808080)
{
    return std::vector<uint32_t>(size_t(n), colour);
}

std::vector<uint32_t> Bordered(int n, int border, uint32_t colour, uint32_t line)
{
    std::vector<uint32_t> v = Flat(n, colour);
    v[size_t(border)] = line;
    return v;
}

// Grey levels from `start` rising by `step` a pixel.
std::vector<uint32_t> Gradient(int n, int start, int step)
{
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) {
        const unsigned g = unsigned(start + i * step) & 0xFF;
        v.push_back(ColourOf(g, g, g) | 0xFF000000u);  // the 4th byte is ignored
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunTest,
    testing::Values(
        RunCase{"Flat", Flat(12), 5, 8, {0, 11}},
        RunCase{"BorderRightOfPointer", Bordered(12, 8, 0x808080, 0x000000), 3, 8, {0, 7}},
        RunCase{"BorderLeftOfPointer", Bordered(12, 2, 0x808080, 0x000000), 6, 8, {3, 11}},
        RunCase{"PointerOnTheBorder", Bordered(12, 4, 0x808080, 0x000000), 4, 8, {4, 4}},
        // A border differing in one channel only still stops it.
        RunCase{"BorderInOneChannel", Bordered(12, 8, 0x808080, 0x808090), 3, 8, {0, 7}},
        RunCase{"GradientBelowTolerance", Gradient(40, 0, 3), 20, 8, {0, 39}},
        RunCase{"GradientAtTolerance", Gradient(20, 0, 8), 10, 8, {0, 19}},
        RunCase{"GradientAboveTolerance", Gradient(20, 0, 9), 10, 8, {10, 10}},
        RunCase{"ZeroToleranceSplitsAGradient", Gradient(20, 0, 1), 10, 0, {10, 10}},
        // The default between the steps measured on toolkit widgets: it walks
        // through the steepest shading (steps of 4, a header's face) and
        // stops at the faintest border (a dark menu's separator, 5 from its
        // face).
        RunCase{
            "DefaultWalksThroughShading", Gradient(30, 0xE0, -4), 15, DefaultTolerance, {0, 29}},
        RunCase{"DefaultStopsAtAFaintSeparator",
                Bordered(12, 8, 0x2F2F2F, 0x2A2A2A),
                3,
                DefaultTolerance,
                {0, 7}},
        RunCase{"LastPixel", Flat(12), 11, 8, {0, 11}},
        RunCase{"OutsideTheLine", Flat(12), 12, 8, {0, -1}},
        RunCase{"EmptyLine", {}, 0, 8, {0, -1}}),
    [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

TEST(Spacing, LongRunsStopAtTheSameEdgesAsPairByPair)
{
    // Lines long enough to be walked several pixels at a time: one step of
    // `size` in one channel (or in the ignored 4th byte) at every place,
    // the pointer at every place, each tolerance from "all edges" to
    // "none". The run must end where the first pair IsEdge calls an edge
    // is, on either side.
    const struct {
        uint32_t colour, step;
    } steps[] = {{0x00404040, 0x00000001}, {0x00404040, 0x00000100}, {0x00404040, 0x00010000},
                 {0x00404040, 0x00090909}, {0x00FFFFFF, 0x00FFFFFF}, {0x00404040, 0x7F000000}};
    for (const int n : {5, 9, 23, 40})
        for (const auto &step : steps)
            for (const int tolerance : {-1, 0, 1, 8, 9, 254, 255})
                for (int edge = 0; edge < n; ++edge) {
                    // Dark below `edge`, lighter by the step from it on, the
                    // 4th byte varying: it counts for nothing.
                    std::vector<uint32_t> line;
                    for (int i = 0; i < n; ++i)
                        line.push_back((i < edge ? step.colour - step.step : step.colour) |
                                       uint32_t(i * 37 & 0xFF) << 24);
                    for (int at = 0; at < n; ++at) {
                        TRun expected{at, at};
                        while (expected.first > 0 &&
                               !IsEdge(line[size_t(expected.first - 1)],
                                       line[size_t(expected.first)], tolerance))
                            --expected.first;
                        while (expected.last + 1 < n &&
                               !IsEdge(line[size_t(expected.last)], line[size_t(expected.last + 1)],
                                       tolerance))
                            ++expected.last;
                        EXPECT_EQ(RunAround(line, at, tolerance), expected)
                            << "n " << n << ", step " << std::hex << step.step << std::dec
                            << ", tolerance " << tolerance << ", edge " << edge << ", at " << at;
                    }
                }
}

TEST(Spacing, BoundedByTheMonitorOfThePointer)
{
    // Two monitors side by side, the right one taller; one flat colour over
    // both.
    const std::vector<QRect> monitors{QRect(0, 0, 100, 50), QRect(100, 0, 80, 60)};
    const QRect desktop(0, 0, 180, 60);
    const QPoint at(120, 10);
    const QRect monitor = MonitorAt(monitors, at, desktop);
    ASSERT_EQ(monitor, monitors[1]);
    EXPECT_EQ(MonitorAt(monitors, QPoint(50, 55), desktop), desktop);
    const std::vector<uint32_t> row = Flat(monitor.width()), column = Flat(monitor.height());
    const TSpacing s = SpacingAt(at, monitor, row, column, DefaultTolerance);
    EXPECT_EQ(s.row, (TRun{100, 179}));
    EXPECT_EQ(s.column, (TRun{0, 59}));
    EXPECT_EQ(s.Width(), 80);
    EXPECT_EQ(s.Height(), 60);
    EXPECT_EQ(SpacingText(s).toStdString(), "80 × 60; left 20, right 59, up 10, down 49");
}

TEST(Spacing, BoxOfKnownSize)
{
    // A 30 × 20 box with a one-pixel border at (10, 5) on a 64 × 48 monitor;
    // the pointer inside measures the inside, 28 × 18.
    const QRect monitor(0, 0, 64, 48);
    QImage screen(monitor.size(), QImage::Format_RGB32);
    screen.fill(qRgb(250, 250, 250));
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 40; ++x) {
            const bool border = x == 10 || x == 39 || y == 5 || y == 24;
            screen.setPixel(x, y, border ? qRgb(200, 200, 200) : qRgb(255, 255, 255));
        }
    const QPoint at(20, 12);
    std::vector<uint32_t> row, column;
    for (int x = 0; x < monitor.width(); ++x)
        row.push_back(screen.pixel(x, at.y()));
    for (int y = 0; y < monitor.height(); ++y)
        column.push_back(screen.pixel(at.x(), y));
    const TSpacing s = SpacingAt(at, monitor, row, column, DefaultTolerance);
    EXPECT_EQ(s.row, (TRun{11, 38}));
    EXPECT_EQ(s.column, (TRun{6, 23}));
    EXPECT_EQ(SpacingText(s).toStdString(), "28 × 18; left 9, right 18, up 6, down 11");
    // Off its monitor there is no span.
    EXPECT_TRUE(SpacingText(SpacingAt(QPoint(70, 12), monitor, row, column, 8)).isEmpty());
}

TEST(Spacing, ReadsAroundThePointerFirstAndAllOfALineItsSpanReaches)
{
    const QRect monitor(1920, 0, 3840, 2160);
    const QPoint at(2000, 2100);
    const TSpacingLines lines = SpacingLines(at, monitor, 256, 300);
    // Clipped by the monitor's left and bottom sides.
    EXPECT_EQ(lines.row, QRect(1920, 2100, 337, 1));
    EXPECT_EQ(lines.column, QRect(2000, 1800, 1, 360));

    // A span cut by the read's end, not by the monitor's side, must be read
    // whole; one that ends at the monitor's side or at an edge inside is
    // found. Near the bottom left corner the read ends at the monitor's left
    // and bottom sides; near the top right corner at its right and top; in
    // the middle at none of them.
    const QPoint topRight(5700, 50), middle(3000, 1000);
    const TSpacingLines topRightLines = SpacingLines(topRight, monitor, 256, 300);
    const TSpacingLines middleLines = SpacingLines(middle, monitor, 256, 300);
    EXPECT_EQ(topRightLines.row, QRect(5444, 50, 316, 1));
    EXPECT_EQ(topRightLines.column, QRect(5700, 0, 1, 351));
    EXPECT_EQ(middleLines.row, QRect(2744, 1000, 513, 1));
    EXPECT_EQ(middleLines.column, QRect(3000, 700, 1, 601));
    const struct {
        const char *what;
        QPoint at;
        const TSpacingLines &lines;
        TRun row, column;
        bool cut;
    } cases[] = {
        {"edges inside", at, lines, {1950, 2010}, {2050, 2150}, false},
        {"the monitor's left and bottom sides", at, lines, {1920, 2010}, {2050, 2159}, false},
        {"the monitor's right and top sides",
         topRight,
         topRightLines,
         {5500, 5759},
         {0, 100},
         false},
        {"the read's left end", middle, middleLines, {2744, 3010}, {900, 1100}, true},
        {"the read's right end", at, lines, {1950, 2256}, {2050, 2150}, true},
        {"the read's top end", at, lines, {1950, 2010}, {1800, 2150}, true},
        {"the read's bottom end", middle, middleLines, {2900, 3100}, {900, 1300}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpacingCut(TSpacing{c.at, c.row, c.column}, c.lines, monitor), c.cut) << c.what;
    EXPECT_FALSE(SpacingCut(TSpacing{}, lines, monitor));

    // The next reach covers the run with as much again to spare.
    EXPECT_EQ(NextReach(TRun{1990, 2005}, 2000), MinReach);
    EXPECT_EQ(NextReach(TRun{1920, 5759}, 2000), 2 * 3759 + 1);
    EXPECT_EQ(NextReach(TRun{}, 2000), MinReach);

    // Within the lines, a walk finds what SpacingAt finds on the monitor.
    std::vector<uint32_t> row(size_t(lines.row.width()), 0x00404040),
        column(size_t(lines.column.height()), 0x00404040);
    row[10] = column[20] = 0x00FFFFFF;
    const TSpacing s = SpacingWithin(at, lines, row, column, DefaultTolerance);
    EXPECT_EQ(s.row, (TRun{1931, 2256}));
    EXPECT_EQ(s.column, (TRun{1821, 2159}));
    EXPECT_TRUE(SpacingCut(s, lines, monitor));
}

struct MarksCase {
    const char *name;
    QRect captured;
    QSize picture;
    int thickness;
    TSpacing spacing;
};

std::ostream &operator<<(std::ostream &out, const MarksCase &c) { return out << c.name; }

class SpanMarksTest : public testing::TestWithParam<MarksCase> {};

// The lines cover exactly the picture pixels that show the spans, as pixel
// replication places them (picture column d shows screen column
// left + d * w / W), through the pixels showing the pointer's; a tick
// stands on each end the picture shows, and every outline is its line
// grown by the thickness, all within the picture.
TEST_P(SpanMarksTest, CoverWhatShowsTheSpans)
{
    const MarksCase &c = GetParam();
    const TSpanMarks marks = SpanMarks(c.spacing, c.captured, c.picture, c.thickness);
    const QRect bounds(QPoint(0, 0), c.picture);
    const auto shown = [](int d, int start, int size, int picture) {
        return start + int(int64_t(d) * size / picture);
    };
    // Picture columns and rows showing the spans, and the pointer.
    std::vector<int> spanColumns, spanRows, atColumns, atRows;
    for (int x = 0; x < c.picture.width(); ++x) {
        const int sx = shown(x, c.captured.left(), c.captured.width(), c.picture.width());
        if (sx >= c.spacing.row.first && sx <= c.spacing.row.last)
            spanColumns.push_back(x);
        if (sx == c.spacing.at.x())
            atColumns.push_back(x);
    }
    for (int y = 0; y < c.picture.height(); ++y) {
        const int sy = shown(y, c.captured.top(), c.captured.height(), c.picture.height());
        if (sy >= c.spacing.column.first && sy <= c.spacing.column.last)
            spanRows.push_back(y);
        if (sy == c.spacing.at.y())
            atRows.push_back(y);
    }
    ASSERT_FALSE(spanColumns.empty());
    ASSERT_FALSE(atRows.empty());

    ASSERT_EQ(marks.lines.size(), marks.outlines.size());
    const QRect &horizontal = marks.lines.at(0);
    EXPECT_EQ(horizontal.left(), spanColumns.front());
    EXPECT_EQ(horizontal.right(), spanColumns.back());
    EXPECT_EQ(horizontal.height(), c.thickness);
    EXPECT_GE(horizontal.top(), atRows.front());
    EXPECT_LE(horizontal.bottom(), atRows.back() + c.thickness / 2);
    // After the row's line its ticks, then the column's line and its ticks.
    const int t = c.thickness;
    std::vector<QRect> rowTicks, columnTicks;
    if (c.spacing.row.first >= c.captured.left())
        rowTicks.push_back(QRect(spanColumns.front(), horizontal.top() - 4 * t, t, 9 * t) & bounds);
    if (c.spacing.row.last <= c.captured.right())
        rowTicks.push_back(QRect(spanColumns.back() - t + 1, horizontal.top() - 4 * t, t, 9 * t) &
                           bounds);
    ASSERT_GT(marks.lines.size(), 1 + rowTicks.size());
    EXPECT_EQ(
        std::vector<QRect>(marks.lines.begin() + 1, marks.lines.begin() + 1 + rowTicks.size()),
        rowTicks);
    const QRect &vertical = marks.lines.at(1 + rowTicks.size());
    EXPECT_EQ(vertical.top(), spanRows.front());
    EXPECT_EQ(vertical.bottom(), spanRows.back());
    EXPECT_EQ(vertical.width(), t);
    EXPECT_GE(vertical.left(), atColumns.front());
    EXPECT_LE(vertical.right(), atColumns.back() + t / 2);
    if (c.spacing.column.first >= c.captured.top())
        columnTicks.push_back(QRect(vertical.left() - 4 * t, spanRows.front(), 9 * t, t) & bounds);
    if (c.spacing.column.last <= c.captured.bottom())
        columnTicks.push_back(QRect(vertical.left() - 4 * t, spanRows.back() - t + 1, 9 * t, t) &
                              bounds);
    EXPECT_EQ(std::vector<QRect>(marks.lines.begin() + 2 + rowTicks.size(), marks.lines.end()),
              columnTicks);

    for (size_t i = 0; i < marks.lines.size(); ++i) {
        EXPECT_TRUE(bounds.contains(marks.outlines[i]));
        EXPECT_EQ(marks.outlines[i],
                  marks.lines[i].adjusted(-c.thickness, -c.thickness, c.thickness, c.thickness) &
                      bounds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SpanMarksTest,
    testing::Values(
        // Factor 1: a 20 × 10 box inside a 200 × 400 picture.
        MarksCase{"Factor1", QRect(300, 100, 200, 400), QSize(200, 400), 1,
                  TSpacing{QPoint(410, 300), TRun{400, 419}, TRun{295, 304}}},
        // Factor 2, the default picture (193 × 177 shows 97 × 89 screen
        // pixels, not quite twice).
        MarksCase{"Factor2", QRect(1872, 1036, 97, 89), QSize(193, 177), 1,
                  TSpacing{QPoint(1920, 1080), TRun{1910, 1935}, TRun{1050, 1100}}},
        // A span longer than the picture on both sides has no ticks there.
        MarksCase{"RunsOffThePicture", QRect(1872, 1036, 97, 89), QSize(193, 177), 1,
                  TSpacing{QPoint(1920, 1080), TRun{0, 3839}, TRun{1040, 2159}}},
        // Spans from the captured area's left column to its right one and
        // from its top row to its bottom one: a tick on every end.
        MarksCase{"EndsAtTheCapturedSides", QRect(100, 100, 25, 20), QSize(200, 160), 1,
                  TSpacing{QPoint(110, 108), TRun{100, 124}, TRun{100, 119}}},
        // Factor 8 on a desktop of two device pixels to one: two-pixel lines.
        MarksCase{"Factor8Scaled", QRect(100, 100, 25, 20), QSize(200, 160), 2,
                  TSpacing{QPoint(110, 108), TRun{105, 120}, TRun{100, 119}}}),
    [](const testing::TestParamInfo<MarksCase> &info) { return std::string(info.param.name); });

TEST(SpanMarks, NoneWithoutSpansOrOffThePicture)
{
    const QRect captured(0, 0, 100, 100);
    EXPECT_TRUE(SpanMarks(TSpacing{}, captured, QSize(100, 100), 1).lines.empty());
    // Both spans wholly beside the picture.
    const TSpacing beside{QPoint(300, 300), TRun{250, 350}, TRun{250, 350}};
    EXPECT_TRUE(SpanMarks(beside, captured, QSize(100, 100), 1).lines.empty());
    EXPECT_TRUE(SpanMarks(beside, captured, QSize(100, 100), 1).outlines.empty());
}

TEST(Placement, BesideTheWindowWithinTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize size(560, 330);
    const struct {
        const char *what;
        QRect beside;
        QRect screen;
        QPoint inspector, besideAt;
    } cases[] = {
        {"room on the right", QRect(10, 100, 300, 320), screen, QPoint(318, 100), QPoint(10, 100)},
        {"none on the right: on the left", QRect(600, 100, 300, 320), screen, QPoint(32, 100),
         QPoint(600, 100)},
        {"room on neither side: the window moves left for it", QRect(300, 100, 300, 320), screen,
         QPoint(464, 100), QPoint(156, 100)},
        {"low on the screen: lifted", QRect(10, 600, 300, 320), screen, QPoint(318, 438),
         QPoint(10, 600)},
        {"a second screen to the right", QRect(1100, 50, 300, 320), QRect(1024, 0, 1280, 1024),
         QPoint(1408, 50), QPoint(1100, 50)},
        // A 1920 × 1080 monitor at factor 2, in logical pixels: the window
        // at its designed place, then at the bottom right.
        {"scaled by 2: the window moves left for it", QRect(319, 140, 275, 263),
         QRect(0, 0, 960, 540), QPoint(400, 140), QPoint(117, 140)},
        {"scaled by 2, at the bottom right: on the left, lifted", QRect(685, 277, 275, 263),
         QRect(0, 0, 960, 540), QPoint(117, 210), QPoint(685, 277)},
        {"too narrow for two: below", QRect(100, 50, 300, 200), QRect(0, 0, 700, 700),
         QPoint(100, 258), QPoint(100, 50)},
        {"too narrow for two: above", QRect(100, 400, 300, 200), QRect(0, 0, 700, 700),
         QPoint(100, 62), QPoint(100, 400)},
        {"too narrow for two, room neither below nor above: the window moves up",
         QRect(100, 200, 300, 200), QRect(0, 0, 700, 700), QPoint(100, 370), QPoint(100, 162)},
        {"a screen smaller than the two", QRect(0, 0, 200, 200), QRect(0, 0, 400, 300),
         QPoint(0, 0), QPoint(0, 0)},
        {"no screen known", QRect(600, 100, 300, 320), QRect(), QPoint(908, 100), QPoint(600, 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TInspectorPlace place = InspectorPlace(c.beside, size, c.screen);
        EXPECT_EQ(place.inspector, c.inspector);
        EXPECT_EQ(place.beside, c.besideAt);
        // Wholly on the screen, and clear of the window where the two fit.
        const bool roomForTwo = c.beside.width() + 8 + size.width() <= c.screen.width() ||
                                c.beside.height() + 8 + size.height() <= c.screen.height();
        if (!c.screen.isEmpty() && roomForTwo) {
            const QRect inspector(place.inspector, size), window(place.beside, c.beside.size());
            EXPECT_TRUE(c.screen.contains(inspector));
            EXPECT_FALSE(inspector.intersects(window));
        }
    }
}

// ---------------------------------------------------------------------------
// History and palette
// ---------------------------------------------------------------------------

TEST(History, NewestFirstEachColourOnce)
{
    TColourHistory history;
    EXPECT_TRUE(history.Add(1));
    EXPECT_TRUE(history.Add(2));
    EXPECT_FALSE(history.Add(2));
    EXPECT_TRUE(history.Add(3));
    // Taken again: moved to the front, not added a second time.
    EXPECT_TRUE(history.Add(1));
    EXPECT_FALSE(history.Add(CLR_INVALID));
    EXPECT_EQ(history.Colours(), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_TRUE(history.Add(2));
    EXPECT_EQ(history.Colours(), (std::vector<uint32_t>{2, 1, 3}));
}

TEST(History, AColourTakenAgainKeepsTheOthersOfAFullHistory)
{
    TColourHistory history;
    for (uint32_t c = 0; c < uint32_t(TColourHistory::Capacity); ++c)
        history.Add(c);
    // One in the middle, taken again, comes to the front; the oldest stays.
    EXPECT_TRUE(history.Add(5));
    const std::vector<uint32_t> &colours = history.Colours();
    ASSERT_EQ(colours.size(), size_t(TColourHistory::Capacity));
    EXPECT_EQ(colours.front(), 5u);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), 5u), 1);
    EXPECT_EQ(colours.back(), 0u);
}

TEST(History, KeepsTheLastSixteen)
{
    TColourHistory history;
    for (uint32_t c = 0; c < 20; ++c)
        history.Add(c);
    ASSERT_EQ(history.Colours().size(), size_t(TColourHistory::Capacity));
    EXPECT_EQ(history.Colours().front(), 19u);
    EXPECT_EQ(history.Colours().back(), 4u);
}

TEST(Palette, TextAndParsedBack)
{
    const std::vector<uint32_t> colours{Hex(0xFF0000), Hex(0x336699), Hex(0x000000)};
    const QString text = GimpPaletteText(colours, QStringLiteral("Glimra"));
    EXPECT_EQ(text.toStdString(), "GIMP Palette\n"
                                  "Name: Glimra\n"
                                  "Columns: 8\n"
                                  "#\n"
                                  "255   0   0\t#FF0000\n"
                                  " 51 102 153\t#336699\n"
                                  "  0   0   0\t#000000\n");
    EXPECT_EQ(ParseGimpPalette(text), colours);
    // An empty history is an empty palette, still a palette.
    EXPECT_EQ(ParseGimpPalette(GimpPaletteText({}, QStringLiteral("x"))), std::vector<uint32_t>());
}

TEST(Palette, ParsesFilesOfOtherProgramsAndRefusesOthers)
{
    EXPECT_EQ(ParseGimpPalette(QStringLiteral("GIMP Palette\r\nName: Web\r\n# comment\r\n"
                                              "  0 128 255 Untitled\r\n\r\n12\t34\t56\n")),
              (std::vector<uint32_t>{ColourOf(0, 128, 255), ColourOf(12, 34, 56)}));
    EXPECT_FALSE(ParseGimpPalette(QStringLiteral("255 0 0\n")));
    EXPECT_FALSE(ParseGimpPalette(QStringLiteral("GIMP Palette\n300 0 0\n")));
    EXPECT_FALSE(ParseGimpPalette(QStringLiteral("GIMP Palette\n1 2\n")));
    // A line break in the name cannot end the header.
    const QString text = GimpPaletteText({Hex(0x010203)}, QStringLiteral("a\n4 5 6"));
    EXPECT_EQ(ParseGimpPalette(text), (std::vector<uint32_t>{Hex(0x010203)}));
}

}  // namespace

namespace {

TEST(SeenAs, TheColourAndTheContrastAsTheReaderSeesThem)
{
    const view::TColourView deutan{view::TColours::Deuteranopia, 50};
    const view::TColourView none;
    EXPECT_EQ(SeenAsText(none, 0x0000FF, CLR_INVALID), QString());
    EXPECT_EQ(SeenAsText(deutan, CLR_INVALID, 0xFFFFFF), QString());
    // Red (0x00BBGGRR) is olive to a deuteranope.
    EXPECT_EQ(SeenAsText(deutan, 0x0000FF, CLR_INVALID), QStringLiteral("#939300"));
    // Red with green: both colours, and their contrast, as a deuteranope
    // sees them.
    const uint32_t seenRed = view::SeenColour(deutan, 0x0000FF);
    const uint32_t seenGreen = view::SeenColour(deutan, 0x00FF00);
    const double ratio = ContrastRatio(seenRed, seenGreen);
    EXPECT_EQ(SeenAsText(deutan, 0x0000FF, 0x00FF00),
              QStringLiteral("#939300 with %1  %2  %3")
                  .arg(ColourNotation(seenGreen, TNotation::Hex), ContrastText(ratio),
                       ContrastMarksText(ContrastMarks(ratio))));
    // White and black stay white and black: the contrast stays 21.
    EXPECT_TRUE(SeenAsText(deutan, 0xFFFFFF, 0x000000)
                    .startsWith(QStringLiteral("#FFFFFF with #000000  21.00:1")));
}

}  // namespace
