#include "InspectorLogic.h"

#include "PictureMap.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <emmintrin.h>

namespace {

using TVector = std::array<double, 3>;
using TMatrix = std::array<TVector, 3>;

TVector Multiply(const TMatrix &m, const TVector &v)
{
    TVector r{};
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

// The sRGB transfer function undone: an 8-bit channel as linear light.
double Linear(unsigned channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

TVector LinearRgb(uint32_t colour)
{
    return {Linear(RedOf(colour)), Linear(GreenOf(colour)), Linear(BlueOf(colour))};
}

// CSS Color 4's matrices: linear sRGB to XYZ (D65), in the exact rational
// form CSS gives them; D65 to D50 by Bradford; XYZ (D65) to OKLab's LMS and
// on to OKLab.
constexpr TMatrix LinearSrgbToXyz{{
    {506752.0 / 1228815.0, 87881.0 / 245763.0, 12673.0 / 70218.0},
    {87098.0 / 409605.0, 175762.0 / 245763.0, 12673.0 / 175545.0},
    {7918.0 / 409605.0, 87881.0 / 737289.0, 1001167.0 / 1053270.0},
}};
constexpr TMatrix D65ToD50{{
    {1.0479297925449969, 0.022946870601609652, -0.05019226628920524},
    {0.02962780877005599, 0.9904344267538799, -0.017073799063418826},
    {-0.009243040646204504, 0.015055191490298152, 0.7518742814281371},
}};
constexpr TMatrix XyzToLms{{
    {0.8190224379967030, 0.3619062600528904, -0.1288737815209879},
    {0.0329836539323885, 0.9292868615863434, 0.0361446663506424},
    {0.0481771893596242, 0.2642395317527308, 0.6335478284694309},
}};
constexpr TMatrix LmsToOklab{{
    {0.2104542683093140, 0.7936177747023054, -0.0040720430116193},
    {1.9779985324311684, -2.4285922420485799, 0.4505937096174110},
    {0.0259040424655478, 0.7827717124575296, -0.8086757549230774},
}};
// D50 from its 4-figure chromaticities, as CSS defines it.
constexpr TVector D50White{0.3457 / 0.3585, 1.0, (1.0 - 0.3457 - 0.3585) / 0.3585};

double Degrees(double radians)
{
    const double d = radians * 180.0 / std::numbers::pi;
    return d < 0 ? d + 360.0 : d;
}

// `value` with `decimals` decimals; never "-0".
QString Fixed(double value, int decimals)
{
    QString text = QString::asprintf("%.*f", decimals, value);
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2)
        text.remove(0, 1);
    return text;
}

// As Fixed, trailing zeros and a bare point dropped.
QString Trimmed(double value, int decimals)
{
    QString text = Fixed(value, decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// Hue of the hexagonal models (HSL, HSV) from the channels in [0, 1].
double HexHue(double r, double g, double b, double max, double d)
{
    double h;
    if (max == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    return h * 60.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Notations
// ---------------------------------------------------------------------------

bool IsAchromatic(uint32_t colour)
{
    return RedOf(colour) == GreenOf(colour) && GreenOf(colour) == BlueOf(colour);
}

TPolar ColourHsl(uint32_t colour)
{
    const double r = RedOf(colour) / 255.0, g = GreenOf(colour) / 255.0, b = BlueOf(colour) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double d = max - min;
    const double l = (max + min) / 2;
    TPolar hsl{0, 0, l * 100};
    if (d > 0) {
        hsl.h = HexHue(r, g, b, max, d);
        hsl.s = d / (1 - std::abs(2 * l - 1)) * 100;
    }
    return hsl;
}

TPolar ColourHsv(uint32_t colour)
{
    const double r = RedOf(colour) / 255.0, g = GreenOf(colour) / 255.0, b = BlueOf(colour) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double d = max - min;
    TPolar hsv{0, 0, max * 100};
    if (d > 0) {
        hsv.h = HexHue(r, g, b, max, d);
        hsv.s = d / max * 100;
    }
    return hsv;
}

TOklch ColourOklch(uint32_t colour)
{
    TVector lms = Multiply(XyzToLms, Multiply(LinearSrgbToXyz, LinearRgb(colour)));
    for (double &v : lms)
        v = std::cbrt(v);
    const TVector lab = Multiply(LmsToOklab, lms);
    TOklch lch{lab[0], std::hypot(lab[1], lab[2]), 0};
    if (!IsAchromatic(colour))
        lch.h = Degrees(std::atan2(lab[2], lab[1]));
    else
        lch.C = 0;
    return lch;
}

TLab ColourLab(uint32_t colour)
{
    const TVector xyz = Multiply(D65ToD50, Multiply(LinearSrgbToXyz, LinearRgb(colour)));
    constexpr double epsilon = 216.0 / 24389.0;  // (6/29)^3
    constexpr double kappa = 24389.0 / 27.0;     // (29/3)^3
    TVector f{};
    for (int i = 0; i < 3; ++i) {
        const double v = xyz[i] / D50White[i];
        f[i] = v > epsilon ? std::cbrt(v) : (kappa * v + 16) / 116;
    }
    TLab lab{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
    if (IsAchromatic(colour))
        lab.a = lab.b = 0;
    return lab;
}

QString HueText(double degrees, int decimals, bool trimmed)
{
    const double step = std::pow(10.0, -decimals);
    if (degrees >= 360.0 - step / 2 || degrees < 0)
        degrees = 0;
    return trimmed ? Trimmed(degrees, decimals) : Fixed(degrees, decimals);
}

QString ColourNotation(uint32_t colour, TNotation notation)
{
    if (colour == CLR_INVALID)
        return {};
    switch (notation) {
    case TNotation::Hex:
        return QString::fromLatin1(ColourHexText(colour).data());
    case TNotation::Rgb:
        return QString::fromLatin1(ColourRgbText(colour).data());
    case TNotation::Hsl: {
        const TPolar p = ColourHsl(colour);
        return QStringLiteral("hsl(%1, %2%, %3%)")
            .arg(HueText(p.h, 1), Trimmed(p.s, 1), Trimmed(p.x, 1));
    }
    case TNotation::Hsv: {
        const TPolar p = ColourHsv(colour);
        return QStringLiteral("hsv(%1, %2%, %3%)")
            .arg(HueText(p.h, 1), Trimmed(p.s, 1), Trimmed(p.x, 1));
    }
    case TNotation::Oklch: {
        const TOklch p = ColourOklch(colour);
        if (IsAchromatic(colour))
            return QStringLiteral("oklch(%1% 0 none)").arg(Fixed(p.L * 100, 2));
        return QStringLiteral("oklch(%1% %2 %3)")
            .arg(Fixed(p.L * 100, 2), Fixed(p.C, 4), HueText(p.h, 2, false));
    }
    case TNotation::Lab: {
        const TLab p = ColourLab(colour);
        if (IsAchromatic(colour))
            return QStringLiteral("lab(%1 0 0)").arg(Fixed(p.L, 2));
        return QStringLiteral("lab(%1 %2 %3)").arg(Fixed(p.L, 2), Fixed(p.a, 2), Fixed(p.b, 2));
    }
    }
    return {};
}

// ---------------------------------------------------------------------------
// Sample means
// ---------------------------------------------------------------------------

QRect SampleRect(QPoint centre, int size, const QRect &screen)
{
    const int half = std::max(size, 1) / 2;
    const QRect square(centre.x() - half, centre.y() - half, 2 * half + 1, 2 * half + 1);
    return square.intersected(screen);
}

uint32_t MeanColour(const uchar *bits, qsizetype stride, QSize size)
{
    if (!bits || size.isEmpty())
        return CLR_INVALID;
    uint64_t sum[3] = {0, 0, 0};  // B, G, R
    for (int y = 0; y < size.height(); ++y) {
        const uchar *p = bits + stride * y;
        for (int x = 0; x < size.width(); ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
    }
    const uint64_t n = uint64_t(size.width()) * uint64_t(size.height());
    const auto mean = [n](uint64_t s) { return unsigned((s + n / 2) / n); };
    return ColourOf(mean(sum[2]), mean(sum[1]), mean(sum[0]));
}

// ---------------------------------------------------------------------------
// Contrast
// ---------------------------------------------------------------------------

double RelativeLuminance(uint32_t colour)
{
    // WCAG 2 writes the transfer function's knee as 0.03928, sRGB as
    // 0.04045: no 8-bit value lies between them, so Linear serves both.
    return 0.2126 * Linear(RedOf(colour)) + 0.7152 * Linear(GreenOf(colour)) +
           0.0722 * Linear(BlueOf(colour));
}

double ContrastRatio(uint32_t a, uint32_t b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int ContrastHundredths(double ratio)
{
    // The tiny allowance keeps a ratio that is a whole number of hundredths
    // in exact arithmetic (21, from white on black) from losing one to the
    // last bit of a floating-point quotient; no two 8-bit colours give a
    // ratio that close above a hundredth without being on it.
    return int(std::floor(ratio * 100 + 1e-9));
}

QString ContrastText(double ratio)
{
    const int h = ContrastHundredths(ratio);
    return QString::asprintf("%d.%02d:1", h / 100, h % 100);
}

TContrastMarks ContrastMarks(double ratio)
{
    const int h = ContrastHundredths(ratio);
    return {h >= 450, h >= 300, h >= 700, h >= 450};
}

QString ContrastMarksText(const TContrastMarks &marks)
{
    const auto word = [](bool pass) {
        return pass ? QStringLiteral("pass") : QStringLiteral("fail");
    };
    return QStringLiteral("AA %1 · AA large %2 · AAA %3 · AAA large %4")
        .arg(word(marks.aaNormal), word(marks.aaLarge), word(marks.aaaNormal),
             word(marks.aaaLarge));
}

QString SeenAsText(const view::TColourView &colours, uint32_t colour, uint32_t refColour)
{
    if (!colours.Active() || colour == CLR_INVALID)
        return {};
    const uint32_t seen = view::SeenColour(colours, colour);
    QString text = ColourNotation(seen, TNotation::Hex);
    if (refColour == CLR_INVALID)
        return text;
    const uint32_t seenRef = view::SeenColour(colours, refColour);
    const double ratio = ContrastRatio(seen, seenRef);
    return text + QStringLiteral(" with %1  %2  %3")
                      .arg(ColourNotation(seenRef, TNotation::Hex), ContrastText(ratio),
                           ContrastMarksText(ContrastMarks(ratio)));
}

// ---------------------------------------------------------------------------
// Distance
// ---------------------------------------------------------------------------

TDistance Distance(QPoint position, QPoint refPoint, std::optional<QSizeF> mmPerPixel)
{
    TDistance d;
    d.dx = WrappingDifference(position.x(), refPoint.x());
    d.dy = WrappingDifference(position.y(), refPoint.y());
    d.length = std::hypot(double(d.dx), double(d.dy));
    d.angle = (d.dx == 0 && d.dy == 0) ? 0.0 : Degrees(std::atan2(-double(d.dy), double(d.dx)));
    if (mmPerPixel && mmPerPixel->width() > 0 && mmPerPixel->height() > 0)
        d.millimetres = std::hypot(d.dx * mmPerPixel->width(), d.dy * mmPerPixel->height());
    return d;
}

TDistance Distance(QPoint position, QPoint refPoint, std::optional<QSizeF> mmAtPosition,
                   std::optional<QSizeF> mmAtRefPoint)
{
    const auto known = [](const std::optional<QSizeF> &mm) {
        return mm && mm->width() > 0 && mm->height() > 0;
    };
    if (!known(mmAtPosition) || !known(mmAtRefPoint))
        return Distance(position, refPoint, std::nullopt);
    const auto same = [](double a, double b) { return std::abs(a - b) <= 0.01 * std::max(a, b); };
    if (same(mmAtPosition->width(), mmAtRefPoint->width()) &&
        same(mmAtPosition->height(), mmAtRefPoint->height()))
        return Distance(position, refPoint, mmAtPosition);
    TDistance d = Distance(position, refPoint, std::nullopt);
    d.acrossPitches = true;
    return d;
}

QString DistanceRowText(const TDistance &distance)
{
    QString text = QStringLiteral("Dx=%1; Dy=%2; %3 px at %4°")
                       .arg(distance.dx)
                       .arg(distance.dy)
                       .arg(Fixed(distance.length, 2), HueText(distance.angle, 1));
    if (distance.millimetres)
        text += QStringLiteral("; %1 mm").arg(Fixed(*distance.millimetres, 2));
    else if (distance.acrossPitches)
        text += QStringLiteral("; no mm: pixel sizes differ");
    return text;
}

// ---------------------------------------------------------------------------
// Spacing
// ---------------------------------------------------------------------------

bool IsEdge(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance)
            return true;
    }
    return false;
}

namespace {

// Which of the four neighbour pairs (p[i], p[i + 1]), i = 0..3, form no
// edge, as IsEdge decides with a tolerance of 0 to 255: bit i set for pair
// i. Per channel, |a - b| is the larger of the two saturated differences,
// and exceeds the tolerance where it minus the tolerance, saturated, is not
// zero; the fourth byte is no channel.
unsigned QuietPairs(const uint32_t *p, __m128i tolerance)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
    const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    const __m128i over =
        _mm_and_si128(_mm_subs_epu8(difference, tolerance), _mm_set1_epi32(0x00FFFFFF));
    return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(over, _mm_setzero_si128()))));
}

// Whether none of the eight neighbour pairs (p[i], p[i + 1]), i = 0..7,
// forms an edge: as QuietPairs on both halves, with the larger of the two
// differences per channel tested once.
bool QuietEight(const uint32_t *p, __m128i tolerance)
{
    const auto difference = [](const uint32_t *q) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 1));
        return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    };
    const __m128i larger = _mm_max_epu8(difference(p), difference(p + 4));
    const __m128i over =
        _mm_and_si128(_mm_subs_epu8(larger, tolerance), _mm_set1_epi32(0x00FFFFFF));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(over, _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

TRun RunAround(std::span<const uint32_t> line, int at, int tolerance)
{
    if (at < 0 || size_t(at) >= line.size())
        return {};
    TRun run{at, at};
    // Eight, then four pairs at a time while none of them is an edge; the
    // pixel by pixel walk below then stops at the first edge or the line's
    // end.
    if (tolerance >= 0 && tolerance <= 255) {
        const __m128i limit = _mm_set1_epi8(char(tolerance));
        const uint32_t *p = line.data();
        while (run.first >= 8 && QuietEight(p + run.first - 8, limit))
            run.first -= 8;
        while (run.first >= 4 && QuietPairs(p + run.first - 4, limit) == 0xF)
            run.first -= 4;
        while (size_t(run.last) + 8 < line.size() && QuietEight(p + run.last, limit))
            run.last += 8;
        while (size_t(run.last) + 4 < line.size() && QuietPairs(p + run.last, limit) == 0xF)
            run.last += 4;
    }
    while (run.first > 0 && !IsEdge(line[run.first - 1], line[run.first], tolerance))
        --run.first;
    while (size_t(run.last) + 1 < line.size() &&
           !IsEdge(line[run.last], line[run.last + 1], tolerance))
        ++run.last;
    return run;
}

QRect MonitorAt(const std::vector<QRect> &monitors, QPoint p, const QRect &fallback)
{
    for (const QRect &m : monitors)
        if (m.contains(p))
            return m;
    return fallback;
}

TSpacing SpacingAt(QPoint at, const QRect &monitor, std::span<const uint32_t> row,
                   std::span<const uint32_t> column, int tolerance)
{
    TSpacing s;
    s.at = at;
    if (!monitor.contains(at))
        return s;
    const TRun r = RunAround(row, at.x() - monitor.left(), tolerance);
    const TRun c = RunAround(column, at.y() - monitor.top(), tolerance);
    if (r.Length() > 0)
        s.row = {r.first + monitor.left(), r.last + monitor.left()};
    if (c.Length() > 0)
        s.column = {c.first + monitor.top(), c.last + monitor.top()};
    return s;
}

TSpacingLines SpacingLines(QPoint at, const QRect &monitor, int rowReach, int columnReach)
{
    const int left = std::max(monitor.left(), at.x() - rowReach);
    const int right = std::min(monitor.right(), at.x() + rowReach);
    const int top = std::max(monitor.top(), at.y() - columnReach);
    const int bottom = std::min(monitor.bottom(), at.y() + columnReach);
    return {QRect(at.x(), top, 1, bottom - top + 1), QRect(left, at.y(), right - left + 1, 1)};
}

TSpacing SpacingWithin(QPoint at, const TSpacingLines &lines, std::span<const uint32_t> row,
                       std::span<const uint32_t> column, int tolerance)
{
    // The row's span of x and the column's of y, as one rectangle.
    const QRect bounds(lines.row.left(), lines.column.top(), lines.row.width(),
                       lines.column.height());
    return SpacingAt(at, bounds, row, column, tolerance);
}

bool SpacingCut(const TSpacing &spacing, const TSpacingLines &lines, const QRect &monitor)
{
    if (spacing.Width() <= 0 || spacing.Height() <= 0)
        return false;
    return (spacing.row.first == lines.row.left() && lines.row.left() > monitor.left()) ||
           (spacing.row.last == lines.row.right() && lines.row.right() < monitor.right()) ||
           (spacing.column.first == lines.column.top() && lines.column.top() > monitor.top()) ||
           (spacing.column.last == lines.column.bottom() &&
            lines.column.bottom() < monitor.bottom());
}

int NextReach(const TRun &run, int at)
{
    if (run.Length() <= 0)
        return MinReach;
    const int64_t extent = std::max(at - run.first, run.last - at);
    return int(std::clamp<int64_t>(2 * extent + 1, MinReach, 1 << 24));
}

QString SpacingText(const TSpacing &spacing)
{
    if (spacing.Width() <= 0 || spacing.Height() <= 0)
        return {};
    return QStringLiteral("%1 × %2; left %3, right %4, up %5, down %6")
        .arg(spacing.Width())
        .arg(spacing.Height())
        .arg(spacing.at.x() - spacing.row.first)
        .arg(spacing.row.last - spacing.at.x())
        .arg(spacing.at.y() - spacing.column.first)
        .arg(spacing.column.last - spacing.at.y());
}

TSpanMarks SpanMarks(const TSpacing &spacing, const QRect &captured, QSize picture, int thickness)
{
    // The picture pixels showing a run of screen pixels, as the view's grid
    // and marks take them.
    using view::ShownBy;
    TSpanMarks marks;
    if (spacing.Width() <= 0 || spacing.Height() <= 0 || captured.isEmpty() || picture.isEmpty() ||
        thickness <= 0)
        return marks;
    const QRect bounds(QPoint(0, 0), picture);
    const auto [x0, x1] = ShownBy(spacing.row.first, spacing.row.last, captured.left(),
                                  captured.width(), picture.width());
    const auto [y0, y1] = ShownBy(spacing.column.first, spacing.column.last, captured.top(),
                                  captured.height(), picture.height());
    // The middle of the pointer's pixel as shown, as the line's centre.
    const auto [ax0, ax1] =
        ShownBy(spacing.at.x(), spacing.at.x(), captured.left(), captured.width(), picture.width());
    const auto [ay0, ay1] = ShownBy(spacing.at.y(), spacing.at.y(), captured.top(),
                                    captured.height(), picture.height());
    const int cx = (ax0 + ax1) / 2 - thickness / 2, cy = (ay0 + ay1) / 2 - thickness / 2;
    const int tick = 4 * thickness;
    const auto add = [&](const QRect &r) {
        const QRect line = r & bounds;
        if (line.isEmpty())
            return;
        marks.lines.push_back(line);
        marks.outlines.push_back(r.adjusted(-thickness, -thickness, thickness, thickness) & bounds);
    };
    // A tick marks an end the picture shows: a span running on past the
    // picture's side has none there.
    if (x1 > x0 && cy + thickness > 0 && cy < picture.height()) {
        add(QRect(x0, cy, x1 - x0, thickness));
        if (spacing.row.first >= captured.left())
            add(QRect(x0, cy - tick, thickness, 2 * tick + thickness));
        if (spacing.row.last <= captured.right())
            add(QRect(x1 - thickness, cy - tick, thickness, 2 * tick + thickness));
    }
    if (y1 > y0 && cx + thickness > 0 && cx < picture.width()) {
        add(QRect(cx, y0, thickness, y1 - y0));
        if (spacing.column.first >= captured.top())
            add(QRect(cx - tick, y0, 2 * tick + thickness, thickness));
        if (spacing.column.last <= captured.bottom())
            add(QRect(cx - tick, y1 - thickness, 2 * tick + thickness, thickness));
    }
    return marks;
}

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------

TInspectorPlace InspectorPlace(const QRect &beside, QSize size, const QRect &screen)
{
    constexpr int Gap = 8;
    const QPoint right(beside.right() + 1 + Gap, beside.top());
    if (screen.isEmpty())
        return {right, beside.topLeft()};
    const int screenRight = screen.right() + 1, screenBottom = screen.bottom() + 1;
    // Within the screen, the top left corner first.
    const auto clamp = [&](QPoint p, QSize s) {
        p.setX(std::max(std::min(p.x(), screenRight - s.width()), screen.left()));
        p.setY(std::max(std::min(p.y(), screenBottom - s.height()), screen.top()));
        return p;
    };
    // The window stays where the user put it unless it has to make room.
    const QPoint home = beside.topLeft();
    const QRect &window = beside;
    const auto placed = [&](QPoint inspector, QPoint besideAt) {
        return TInspectorPlace{clamp(inspector, size), besideAt};
    };
    // Side by side: right, left, or right of the window moved left.
    if (window.right() + 1 + Gap + size.width() <= screenRight)
        return placed(QPoint(window.right() + 1 + Gap, window.top()), home);
    if (window.left() - Gap - size.width() >= screen.left())
        return placed(QPoint(window.left() - Gap - size.width(), window.top()), home);
    if (window.width() + Gap + size.width() <= screen.width()) {
        const QPoint moved(screenRight - size.width() - Gap - window.width(), window.top());
        return placed(QPoint(screenRight - size.width(), window.top()), moved);
    }
    // One above the other: below, above, or below the window moved up.
    if (window.bottom() + 1 + Gap + size.height() <= screenBottom)
        return placed(QPoint(window.left(), window.bottom() + 1 + Gap), home);
    if (window.top() - Gap - size.height() >= screen.top())
        return placed(QPoint(window.left(), window.top() - Gap - size.height()), home);
    if (window.height() + Gap + size.height() <= screen.height()) {
        const QPoint moved(window.left(), screenBottom - size.height() - Gap - window.height());
        return placed(QPoint(window.left(), screenBottom - size.height()), moved);
    }
    // No room for the two: as far right as the screen lets it.
    return placed(QPoint(window.right() + 1 + Gap, window.top()), home);
}

// ---------------------------------------------------------------------------
// History and palette
// ---------------------------------------------------------------------------

bool TColourHistory::Add(uint32_t colour)
{
    if (colour == CLR_INVALID || (!FColours.empty() && FColours.front() == colour))
        return false;
    // A colour taken again moves to the front: each colour is in it once.
    std::erase(FColours, colour);
    FColours.insert(FColours.begin(), colour);
    if (FColours.size() > size_t(Capacity))
        FColours.resize(Capacity);
    return true;
}

QString GimpPaletteText(const std::vector<uint32_t> &colours, const QString &name)
{
    // A name with a line break would end the header early.
    QString safeName = name;
    safeName.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    QString text = QStringLiteral("GIMP Palette\nName: %1\nColumns: 8\n#\n").arg(safeName);
    for (uint32_t c : colours)
        text += QString::asprintf("%3u %3u %3u\t#%02X%02X%02X\n", RedOf(c), GreenOf(c), BlueOf(c),
                                  RedOf(c), GreenOf(c), BlueOf(c));
    return text;
}
