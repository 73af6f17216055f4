#pragma once
// The picture's colours: what a viewer with a colour-vision deficiency sees
// (the published models), and the inversions and the contrast that help
// low vision. Pure arithmetic on pixels, Qt Core only; no window.
//
// Every transform has a literal reference in double precision, straight
// from the published formulas (SeenColourReference), and a fast kernel
// (SeenColour, TColourTransform) that gives the same bytes, bit for bit.
//
// The models in linear light decode sRGB with the exact IEC 61966-2-1
// piecewise curve, apply their 3x3 matrix to linear-light sRGB, clip each
// channel to 0..1, encode with the exact curve and round to the nearest of
// the 256 codes:
// - Protanopia, Deuteranopia: Viénot, Brettel & Mollon 1999, one matrix.
// - Tritanopia: Brettel, Viénot & Mollon 1997, the matrix of the half-plane
//   the colour lies in: the first where its dot product with the separation
//   plane's normal is >= 0, the second otherwise.
// - Protanomaly, Deuteranomaly, Tritanomaly: Machado, Oliveira & Fernandes
//   2009, the authors' matrix at severity s / 100 (published in steps of
//   0.1; between two steps the matrices are interpolated linearly).
// - Achromatopsia: the relative luminance Y = 0.2126 R + 0.7152 G + 0.0722 B
//   into all three channels.
// The others work on the 8-bit values v of a pixel:
// - Invert colours: 255 - v.
// - Invert lightness: v + 255 - max - min, max and min over the pixel's
//   three channels; hue and saturation are kept, lightness becomes 1 - L.
// - More contrast: clamp(128 + 2 (v - 128), 0, 255).

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>

namespace view {

enum class TColours : uint8_t {
    AsTheyAre,
    Protanopia,
    Deuteranopia,
    Tritanopia,
    Achromatopsia,
    Protanomaly,
    Deuteranomaly,
    Tritanomaly,
    InvertColours,
    InvertLightness,
    MoreContrast
};
inline constexpr int ColoursCount = 11;

// The caption the menus show: "As they are", "Protanopia", ..., "More contrast".
QString ColoursCaption(TColours colours);

// The three -anomaly entries, whose strength is a severity.
bool HasSeverity(TColours colours);

// The word a saved picture's file name carries: "" for AsTheyAre, lower case
// with hyphens otherwise ("invert-lightness"); the -anomaly entries add the
// severity in percent ("protanomaly-50").
QString ColoursFileWord(TColours colours, int severity);

struct TColourView {
    TColours colours = TColours::AsTheyAre;
    // Percent, for the -anomaly entries only. The menus offer 10..90 in steps of
    // 10, the published steps; any value is taken, clamped to 0..100, and between
    // two steps the two matrices are interpolated linearly.
    int severity = 50;

    bool Active() const { return colours != TColours::AsTheyAre; }
    bool operator==(const TColourView &) const = default;
};

// The sRGB curve of IEC 61966-2-1, exactly as published, for values in 0..1:
// encoded to linear light and back. Outside 0..1 they extend the curve's two
// pieces (no clipping).
double SrgbToLinear(double encoded);
double LinearToSrgb(double linear);

using TRgb = std::array<double, 3>;

// The transform on encoded sRGB floats (0..1 for the 8-bit 0..255), in double
// precision, before any clipping or rounding: for the models in linear light
// decode, matrix, encode; for the others the same formula on floats
// (1 - v; v + 1 - max - min; 0.5 + 2 (v - 0.5)). AsTheyAre gives the input.
TRgb SeenFloat(const TColourView &view, const TRgb &srgb);

// One colour as 0x00BBGGRR (red in the low byte; the top byte is ignored) in,
// and out with a top byte of 0. The literal reference, in double precision,
// straight from the published formulas.
uint32_t SeenColourReference(const TColourView &view, uint32_t colour);
// The same through the fast kernel: equal to the reference bit for bit.
uint32_t SeenColour(const TColourView &view, uint32_t colour);

// Which kernels TColourTransform runs: Apply takes the fastest this processor
// has; tests and benchmarks may ask for one (Avx2 falls back to Scalar on a
// processor without AVX2).
enum class TColourKernels : uint8_t { Scalar, Avx2 };

// Transforms areas of 32-bit pixels in place, as QImage::Format_RGB32 holds
// them: each pixel a uint32 0xffRRGGBB in native order. Row y starts at
// bits + y * bytesPerLine (at least 4 * width bytes apart, 4-byte aligned) and
// only its first width pixels are read and written; their 4th byte is ignored
// and becomes 0xFF. AsTheyAre, and an area 0 pixels wide or high, touch nothing.
//
// Keeps its tables and a cache of the colours it has seen between calls and
// rebuilds them only when the view changes (a change of severity alone counts
// only for the -anomaly entries). Not thread-safe: one object per user. The
// constructor allocates (about 115 KB) and may throw std::bad_alloc; Apply
// allocates nothing and throws nothing.
class TColourTransform {
public:
    TColourTransform();
    ~TColourTransform();
    TColourTransform(const TColourTransform &) = delete;
    TColourTransform &operator=(const TColourTransform &) = delete;

    void Apply(const TColourView &view, uchar *bits, qsizetype bytesPerLine, int width, int height);
    // The same with the kernels named (for tests and benchmarks).
    void Apply(const TColourView &view, uchar *bits, qsizetype bytesPerLine, int width, int height,
               TColourKernels kernels);

    // The literal reference, pixel by pixel through SeenColourReference (for tests).
    static void ApplyReference(const TColourView &view, uchar *bits, qsizetype bytesPerLine,
                               int width, int height);

    struct TState;

private:
    std::unique_ptr<TState> FState;
};

}  // namespace view
