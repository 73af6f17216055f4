#pragma once
// The Inspector's arithmetic, apart from any widget: the colour notations,
// sample means, the contrast ratio, the distance, the spacing scan, the
// colour history and the palette file's text. Needs Qt Core only.
//
// Colours are 0x00BBGGRR as the readout keeps them (red in the low byte);
// CLR_INVALID is a pixel that could not be read (see Colour.h).

#include "Colour.h"
#include "ColourView.h"

#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// ---------------------------------------------------------------------------
// Notations
// ---------------------------------------------------------------------------

// The notations the Inspector shows, in the order of its rows.
enum class TNotation { Hex, Rgb, Hsl, Hsv, Oklch, Lab };
inline constexpr TNotation AllNotations[] = {TNotation::Hex, TNotation::Rgb,   TNotation::Hsl,
                                             TNotation::Hsv, TNotation::Oklch, TNotation::Lab};

// The colour spaces behind the notations, as CSS Color 4 defines them for
// sRGB input: HSL and HSV with h in degrees [0, 360) and the rest in
// percent; OKLCH with L in [0, 1]; CIELAB relative to D50, reached from
// sRGB's D65 through the Bradford adaptation.
struct TPolar {
    double h = 0, s = 0, x = 0;  // hue, saturation, lightness or value
};
struct TOklch {
    double L = 0, C = 0, h = 0;
};
struct TLab {
    double L = 0, a = 0, b = 0;
};
TPolar ColourHsl(uint32_t colour);
TPolar ColourHsv(uint32_t colour);
TOklch ColourOklch(uint32_t colour);
TLab ColourLab(uint32_t colour);

// Whether the colour is a grey (red = green = blue): its hue is powerless
// and its chroma, a and b are zero by definition.
bool IsAchromatic(uint32_t colour);

// A hue in degrees with `decimals` decimals (trailing zeros dropped when
// `trimmed`); a hue that rounds to 360 is written as 0.
QString HueText(double degrees, int decimals, bool trimmed = true);

// One notation of `colour`:
//   Hex   "#RRGGBB"
//   Rgb   "rgb(r, g, b)"
//   Hsl   "hsl(h, s%, l%)"   legacy CSS form; one decimal at most, trailing
//   Hsv   "hsv(h, s%, v%)"   zeros dropped (an 8-bit channel moves them by
//                            0.4 % a step: one decimal tells every step apart)
//   Oklch "oklch(L% C h)"    L with 2 decimals, C with 4, h with 2: the
//                            precision CSS authors and converters print
//   Lab   "lab(L a b)"       2 decimals each
// A grey writes hue 0 in the legacy forms (which cannot say "none"),
// "oklch(L% 0 none)" and "lab(L 0 0)". CLR_INVALID gives an empty text.
QString ColourNotation(uint32_t colour, TNotation notation);

// ---------------------------------------------------------------------------
// Sample means
// ---------------------------------------------------------------------------

// The sample sizes the Inspector offers: 1 × 1 (the default) to 9 × 9.
inline constexpr int SampleSizes[] = {1, 3, 5, 9};

// The screen pixels a sample of size × size around `centre` covers: the
// square clipped to `screen`. Pixels off the screen do not count.
QRect SampleRect(QPoint centre, int size, const QRect &screen);

// The per-channel mean of the pixels of a 32-bit B, G, R, X area (rows
// `stride` bytes apart), rounded to the nearest whole number, halves up
// ((sum + n / 2) / n), as 0x00BBGGRR. CLR_INVALID for an empty area.
uint32_t MeanColour(const uchar *bits, qsizetype stride, QSize size);

// ---------------------------------------------------------------------------
// Contrast (WCAG 2)
// ---------------------------------------------------------------------------

// The relative luminance of an sRGB colour, 0 for black to 1 for white.
double RelativeLuminance(uint32_t colour);
// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter: 1 to 21, whichever order.
double ContrastRatio(uint32_t a, uint32_t b);
// The ratio in whole hundredths, rounded down: 4.499 is 449, never 450.
int ContrastHundredths(double ratio);
// "4.54:1": the ratio rounded down to two decimals.
QString ContrastText(double ratio);

// The WCAG 2 pass marks, judged on the ratio as written (so the text and
// the marks never disagree): AA 4.5 for normal text and 3 for large, AAA 7
// and 4.5.
struct TContrastMarks {
    bool aaNormal = false, aaLarge = false, aaaNormal = false, aaaLarge = false;
    bool operator==(const TContrastMarks &) const = default;
};
TContrastMarks ContrastMarks(double ratio);
// "AA pass · AA large pass · AAA fail · AAA large pass"
QString ContrastMarksText(const TContrastMarks &marks);

// The Seen-as row: `colour` as a reader of the view's `colours` sees it,
// "#939300", and with a readable `refColour` that one as they see it and
// the contrast between the two as they see it, with the pass marks:
// "#939300 with #5E5E0D  3.20:1  AA fail · AA large pass · ...". Empty with
// nothing chosen or an unreadable colour.
QString SeenAsText(const view::TColourView &colours, uint32_t colour, uint32_t refColour);

// ---------------------------------------------------------------------------
// Distance
// ---------------------------------------------------------------------------

// From the reference point to the position, in device pixels: Dx and Dy as
// the status line writes them (32-bit differences), the straight length
// and the angle in degrees counter-clockwise from the right, [0, 360), y
// growing upwards as on paper. In millimetres too when the monitor's size
// per device pixel is known.
struct TDistance {
    int32_t dx = 0, dy = 0;
    double length = 0;
    double angle = 0;
    std::optional<double> millimetres;
    // The two points lie on monitors whose pixels differ in size: no one
    // size turns the pixels into millimetres.
    bool acrossPitches = false;
};
TDistance Distance(QPoint position, QPoint refPoint, std::optional<QSizeF> mmPerPixel);
// The same with the size of a pixel where the position lies and where the
// reference point lies: millimetres only where both are known and the same
// (within 1 %, as two monitors of one model report them); where both are
// known and differ, acrossPitches.
TDistance Distance(QPoint position, QPoint refPoint, std::optional<QSizeF> mmAtPosition,
                   std::optional<QSizeF> mmAtRefPoint);
// "Dx=30; Dy=-40; 50.00 px at 53.1°; 13.23 mm" (the millimetres only when
// known; "no mm: pixel sizes differ" across such monitors).
QString DistanceRowText(const TDistance &distance);

// ---------------------------------------------------------------------------
// Spacing
// ---------------------------------------------------------------------------

// The default edge tolerance: neighbouring pixels whose channels all
// differ by at most this much belong to one span. Measured on Qt's and
// GTK's widgets (docs/BENCHMARKS.md, "The spacing tolerance on real toolkit
// pixels"): shading inside faces steps by at most 4, the faintest borders
// (dark palettes' separators and frames) by 5 to 8.
inline constexpr int DefaultTolerance = 4;

// Whether two neighbouring pixels (32 bits each, the low three bytes the
// channels in any order, the fourth ignored) form an edge: some channel
// differs by more than `tolerance`.
bool IsEdge(uint32_t a, uint32_t b, int tolerance);

// A run of pixels of a line, first and last index included.
struct TRun {
    int first = 0, last = -1;
    int Length() const { return last - first + 1; }
    bool operator==(const TRun &) const = default;
};
// The run of `line` around index `at`: walks outwards while neighbours form
// no edge, so a gradient of small steps is walked through and a one-pixel
// border stops it. Bounded by the line's ends. Empty when `at` is outside.
TRun RunAround(std::span<const uint32_t> line, int at, int tolerance);

// The monitor holding `p`, or `fallback` when none does.
QRect MonitorAt(const std::vector<QRect> &monitors, QPoint p, const QRect &fallback);

// The spans through one screen point: the row span (x from first to last)
// and the column span (y from first to last), in screen coordinates.
struct TSpacing {
    QPoint at;
    TRun row, column;
    int Width() const { return row.Length(); }
    int Height() const { return column.Length(); }
    bool operator==(const TSpacing &) const = default;
};
// The spacing at `at` from the pixels of its row and column on its monitor:
// `row` holds the pixels from monitor.left() to monitor.right() on line
// at.y(), `column` those from monitor.top() to monitor.bottom() in column
// at.x().
TSpacing SpacingAt(QPoint at, const QRect &monitor, std::span<const uint32_t> row,
                   std::span<const uint32_t> column, int tolerance);
// "W × H; left L, right R, up U, down D"
QString SpacingText(const TSpacing &spacing);

// The spacing's reads: the parts of the row and the column through `at`
// that a walk reads first, `reach` pixels either side of `at` (rowReach
// along the row, columnReach along the column), within `monitor`. Most
// edges are near: on a large monitor the walk then reads a fraction of
// each line.
struct TSpacingLines {
    QRect column, row;
};
TSpacingLines SpacingLines(QPoint at, const QRect &monitor, int rowReach, int columnReach);
// The spacing found within `lines`, as SpacingAt gives it with the lines'
// pixels.
TSpacing SpacingWithin(QPoint at, const TSpacingLines &lines, std::span<const uint32_t> row,
                       std::span<const uint32_t> column, int tolerance);
// Whether a span of `spacing` ends at its line's read end short of the
// monitor's side: the walk was stopped by the read, not by an edge, and the
// whole line must be read.
bool SpacingCut(const TSpacing &spacing, const TSpacingLines &lines, const QRect &monitor);
// The reach for the next walk along a line whose run around `at` was `run`:
// the run with as much again to spare, at least MinReach.
inline constexpr int MinReach = 256;
int NextReach(const TRun &run, int at);

// The spans as marks over a picture of `picture` device pixels that shows the
// screen's `captured` rectangle enlarged by pixel replication (picture column
// d shows screen column captured.left() + d * w / W, rows likewise): a bright
// line `thickness` device pixels wide along each span through the middle of
// the pointer's pixel, from the first picture pixel showing the span to the
// last, with a tick across each end the picture shows, 4 thicknesses either
// side of the line.
// `lines` are the bright rectangles; `outlines` each of them grown by one
// thickness on every side, for a dark rim (they overlap one another).
// Everything is clipped to the picture; a span or tick off it gives nothing.
struct TSpanMarks {
    std::vector<QRect> lines, outlines;
};
TSpanMarks SpanMarks(const TSpacing &spacing, const QRect &captured, QSize picture, int thickness);

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------

// Where a window of `size` opens beside `beside` (frames, in the desktop's
// coordinates, all logical or all device pixels) within `screen`, and where
// `beside` goes to make room for it: to its right, 8 pixels apart, with the
// tops level; to its left where the right has no room; where neither has
// room but the two fit side by side on the screen, `beside` moves left just
// far enough for the window to open on its right; else below it, or above,
// and where neither has room but the two fit one above the other, `beside`
// moves up just far enough for the window to open below. Only a screen too
// small for the two in either way has them overlap. Both are kept within
// the screen (the top left corner first, for a window larger than the
// screen); an empty screen puts no bound and moves nothing.
struct TInspectorPlace {
    QPoint inspector;
    QPoint beside;
    bool operator==(const TInspectorPlace &) const = default;
};
TInspectorPlace InspectorPlace(const QRect &beside, QSize size, const QRect &screen);

// ---------------------------------------------------------------------------
// History and palette
// ---------------------------------------------------------------------------

// The colours taken along this run, newest first, each once, at most
// Capacity.
class TColourHistory {
public:
    static constexpr int Capacity = 16;
    // Puts `colour` in front, moving it there when it is in the history
    // already; nothing happens when it is the newest already or could not
    // be read. Returns whether the history changed.
    bool Add(uint32_t colour);
    const std::vector<uint32_t> &Colours() const { return FColours; }

private:
    std::vector<uint32_t> FColours;
};

// A GIMP palette file: the "GIMP Palette" header, its name, a column hint
// and one line "R G B<tab>#RRGGBB" a colour, in the given order.
QString GimpPaletteText(const std::vector<uint32_t> &colours, const QString &name);
