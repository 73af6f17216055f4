// The colour transforms: names, the published figures, the literal reference
// and the choice of fast kernel (the kernels are in ColourViewFast.cpp).
//
// Built with -ffp-contract=off: each product and sum is rounded on its own, in
// the order written, so that the kernels can repeat the reference's arithmetic
// operation for operation.

#include "ColourView.h"

#include "RoundToNearest.h"
#include "ColourViewTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace view {

namespace {

// ---------------------------------------------------------------------------
// The published figures (data/colour-vision.md), digit for digit
// ---------------------------------------------------------------------------

// Viénot, Brettel & Mollon 1999 for the sRGB primaries and the Smith & Pokorny
// cone fundamentals.
constexpr TMatrix VienotProtanopia{{
    {0.11238, 0.88762, 0.00000},
    {0.11238, 0.88762, -0.00000},
    {0.00401, -0.00401, 1.00000},
}};
constexpr TMatrix VienotDeuteranopia{{
    {0.29275, 0.70725, 0.00000},
    {0.29275, 0.70725, -0.00000},
    {-0.02234, 0.02234, 1.00000},
}};

// Brettel, Viénot & Mollon 1997, the tritan half-planes.
constexpr TMatrix BrettelTritanopia1{{
    {1.01277, 0.13548, -0.14826},
    {-0.01243, 0.86812, 0.14431},
    {0.07589, 0.80500, 0.11911},
}};
constexpr TMatrix BrettelTritanopia2{{
    {0.93678, 0.18979, -0.12657},
    {0.06154, 0.81526, 0.12320},
    {-0.37562, 1.12767, 0.24796},
}};
constexpr TRgb BrettelTritanopiaNormal{0.03901, -0.02788, -0.01113};

// Relative luminance, Rec. 709 / sRGB primaries.
constexpr TRgb LuminanceWeights{0.2126, 0.7152, 0.0722};

// Machado, Oliveira & Fernandes 2009, the authors' matrices at severity 0.0,
// 0.1, ..., 1.0.
using TMachadoSteps = std::array<TMatrix, 11>;
constexpr TMachadoSteps MachadoProtanomaly{{
    {{{1.000000, 0.000000, -0.000000},
      {0.000000, 1.000000, 0.000000},
      {-0.000000, -0.000000, 1.000000}}},
    {{{0.856167, 0.182038, -0.038205},
      {0.029342, 0.955115, 0.015544},
      {-0.002880, -0.001563, 1.004443}}},
    {{{0.734766, 0.334872, -0.069637},
      {0.051840, 0.919198, 0.028963},
      {-0.004928, -0.004209, 1.009137}}},
    {{{0.630323, 0.465641, -0.095964},
      {0.069181, 0.890046, 0.040773},
      {-0.006308, -0.007724, 1.014032}}},
    {{{0.539009, 0.579343, -0.118352},
      {0.082546, 0.866121, 0.051332},
      {-0.007136, -0.011959, 1.019095}}},
    {{{0.458064, 0.679578, -0.137642},
      {0.092785, 0.846313, 0.060902},
      {-0.007494, -0.016807, 1.024301}}},
    {{{0.385450, 0.769005, -0.154455},
      {0.100526, 0.829802, 0.069673},
      {-0.007442, -0.022190, 1.029632}}},
    {{{0.319627, 0.849633, -0.169261},
      {0.106241, 0.815969, 0.077790},
      {-0.007025, -0.028051, 1.035076}}},
    {{{0.259411, 0.923008, -0.182420},
      {0.110296, 0.804340, 0.085364},
      {-0.006276, -0.034346, 1.040622}}},
    {{{0.203876, 0.990338, -0.194214},
      {0.112975, 0.794542, 0.092483},
      {-0.005222, -0.041043, 1.046265}}},
    {{{0.152286, 1.052583, -0.204868},
      {0.114503, 0.786281, 0.099216},
      {-0.003882, -0.048116, 1.051998}}},
}};
constexpr TMachadoSteps MachadoDeuteranomaly{{
    {{{1.000000, 0.000000, -0.000000},
      {0.000000, 1.000000, 0.000000},
      {-0.000000, -0.000000, 1.000000}}},
    {{{0.866435, 0.177704, -0.044139},
      {0.049567, 0.939063, 0.011370},
      {-0.003453, 0.007233, 0.996220}}},
    {{{0.760729, 0.319078, -0.079807},
      {0.090568, 0.889315, 0.020117},
      {-0.006027, 0.013325, 0.992702}}},
    {{{0.675425, 0.433850, -0.109275},
      {0.125303, 0.847755, 0.026942},
      {-0.007950, 0.018572, 0.989378}}},
    {{{0.605511, 0.528560, -0.134071},
      {0.155318, 0.812366, 0.032316},
      {-0.009376, 0.023176, 0.986200}}},
    {{{0.547494, 0.607765, -0.155259},
      {0.181692, 0.781742, 0.036566},
      {-0.010410, 0.027275, 0.983136}}},
    {{{0.498864, 0.674741, -0.173604},
      {0.205199, 0.754872, 0.039929},
      {-0.011131, 0.030969, 0.980162}}},
    {{{0.457771, 0.731899, -0.189670},
      {0.226409, 0.731012, 0.042579},
      {-0.011595, 0.034333, 0.977261}}},
    {{{0.422823, 0.781057, -0.203881},
      {0.245752, 0.709602, 0.044646},
      {-0.011843, 0.037423, 0.974421}}},
    {{{0.392952, 0.823610, -0.216562},
      {0.263559, 0.690210, 0.046232},
      {-0.011910, 0.040281, 0.971630}}},
    {{{0.367322, 0.860646, -0.227968},
      {0.280085, 0.672501, 0.047413},
      {-0.011820, 0.042940, 0.968881}}},
}};
constexpr TMachadoSteps MachadoTritanomaly{{
    {{{1.000000, 0.000000, -0.000000},
      {0.000000, 1.000000, 0.000000},
      {-0.000000, -0.000000, 1.000000}}},
    {{{0.926670, 0.092514, -0.019184},
      {0.021191, 0.964503, 0.014306},
      {0.008437, 0.054813, 0.936750}}},
    {{{0.895720, 0.133330, -0.029050},
      {0.029997, 0.945400, 0.024603},
      {0.013027, 0.104707, 0.882266}}},
    {{{0.905871, 0.127791, -0.033662},
      {0.026856, 0.941251, 0.031893},
      {0.013410, 0.148296, 0.838294}}},
    {{{0.948035, 0.089490, -0.037526},
      {0.014364, 0.946792, 0.038844},
      {0.010853, 0.193991, 0.795156}}},
    {{{1.017277, 0.027029, -0.044306},
      {-0.006113, 0.958479, 0.047634},
      {0.006379, 0.248708, 0.744913}}},
    {{{1.104996, -0.046633, -0.058363},
      {-0.032137, 0.971635, 0.060503},
      {0.001336, 0.317922, 0.680742}}},
    {{{1.193214, -0.109812, -0.083402},
      {-0.058496, 0.979410, 0.079086},
      {-0.002346, 0.403492, 0.598854}}},
    {{{1.257728, -0.139648, -0.118081},
      {-0.078003, 0.975409, 0.102594},
      {-0.003316, 0.501214, 0.502102}}},
    {{{1.278864, -0.125333, -0.153531},
      {-0.084748, 0.957674, 0.127074},
      {-0.000989, 0.601151, 0.399838}}},
    {{{1.255528, -0.076749, -0.178779},
      {-0.078411, 0.930809, 0.147602},
      {0.004733, 0.691367, 0.303900}}},
}};

int ClampedSeverity(int percent) { return std::clamp(percent, 0, 100); }

// ---------------------------------------------------------------------------
// The literal reference
// ---------------------------------------------------------------------------

double Dot(const TRgb &a, const TRgb &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The models in linear light, on linear-light sRGB, before clipping.
TRgb SeenLinearReference(const TColourView &view, const TRgb &linear)
{
    switch (view.colours) {
    case TColours::Protanopia:
        return Multiply(VienotProtanopia, linear);
    case TColours::Deuteranopia:
        return Multiply(VienotDeuteranopia, linear);
    case TColours::Tritanopia:
        return Multiply(Dot(linear, BrettelTritanopiaNormal) >= 0 ? BrettelTritanopia1
                                                                  : BrettelTritanopia2,
                        linear);
    case TColours::Achromatopsia: {
        const double Y = Dot(linear, LuminanceWeights);
        return {Y, Y, Y};
    }
    case TColours::Protanomaly:
    case TColours::Deuteranomaly:
    case TColours::Tritanomaly:
        return Multiply(MachadoMatrix(view.colours, view.severity), linear);
    default:
        return linear;
    }
}

constexpr uint32_t ChannelOf(uint32_t colour, int channel)
{
    return colour >> (8 * channel) & 0xFF;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

QString ColoursCaption(TColours colours)
{
    switch (colours) {
    case TColours::AsTheyAre:
        return QStringLiteral("As they are");
    case TColours::Protanopia:
        return QStringLiteral("Protanopia");
    case TColours::Deuteranopia:
        return QStringLiteral("Deuteranopia");
    case TColours::Tritanopia:
        return QStringLiteral("Tritanopia");
    case TColours::Achromatopsia:
        return QStringLiteral("Achromatopsia");
    case TColours::Protanomaly:
        return QStringLiteral("Protanomaly");
    case TColours::Deuteranomaly:
        return QStringLiteral("Deuteranomaly");
    case TColours::Tritanomaly:
        return QStringLiteral("Tritanomaly");
    case TColours::InvertColours:
        return QStringLiteral("Invert colours");
    case TColours::InvertLightness:
        return QStringLiteral("Invert lightness");
    case TColours::MoreContrast:
        return QStringLiteral("More contrast");
    }
    return {};
}

bool HasSeverity(TColours colours)
{
    return colours == TColours::Protanomaly || colours == TColours::Deuteranomaly ||
           colours == TColours::Tritanomaly;
}

QString ColoursFileWord(TColours colours, int severity)
{
    if (colours == TColours::AsTheyAre)
        return {};
    QString Word = ColoursCaption(colours).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    if (HasSeverity(colours))
        Word += QLatin1Char('-') + QString::number(ClampedSeverity(severity));
    return Word;
}

// ---------------------------------------------------------------------------
// The figures and the curve
// ---------------------------------------------------------------------------

double SrgbToLinear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

TRgb Multiply(const TMatrix &m, const TRgb &x)
{
    TRgb Out;
    for (int i = 0; i < 3; ++i)
        Out[i] = m[i][0] * x[0] + m[i][1] * x[1] + m[i][2] * x[2];
    return Out;
}

TMatrix MachadoMatrix(TColours colours, int percent)
{
    const TMachadoSteps &Steps = colours == TColours::Protanomaly     ? MachadoProtanomaly
                                 : colours == TColours::Deuteranomaly ? MachadoDeuteranomaly
                                                                      : MachadoTritanomaly;
    const int Severity = ClampedSeverity(percent);
    const int Step = Severity / 10;
    if (Severity % 10 == 0)
        return Steps[Step];
    const double F = (Severity % 10) / 10.0;
    TMatrix M;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M[i][j] = (1 - F) * Steps[Step][i][j] + F * Steps[Step + 1][i][j];
    return M;
}

bool InLinearLight(TColours colours)
{
    switch (colours) {
    case TColours::Protanopia:
    case TColours::Deuteranopia:
    case TColours::Tritanopia:
    case TColours::Achromatopsia:
    case TColours::Protanomaly:
    case TColours::Deuteranomaly:
    case TColours::Tritanomaly:
        return true;
    default:
        return false;
    }
}

TLinearModel LinearModel(const TColourView &view)
{
    TLinearModel Model;
    switch (view.colours) {
    case TColours::Protanopia:
        Model.First = VienotProtanopia;
        break;
    case TColours::Deuteranopia:
        Model.First = VienotDeuteranopia;
        break;
    case TColours::Tritanopia:
        Model.First = BrettelTritanopia1;
        Model.Second = BrettelTritanopia2;
        Model.Normal = BrettelTritanopiaNormal;
        Model.HalfPlanes = true;
        break;
    case TColours::Achromatopsia:
        Model.First = {LuminanceWeights, LuminanceWeights, LuminanceWeights};
        break;
    default:
        Model.First = MachadoMatrix(view.colours, view.severity);
        break;
    }
    return Model;
}

uint8_t EncodeToByte(double linear)
{
    return static_cast<uint8_t>(std::lround(LinearToSrgb(std::clamp(linear, 0.0, 1.0)) * 255));
}

const std::array<double, 256> &DecodeTable()
{
    static const std::array<double, 256> Table = [] {
        TRoundToNearest Nearest;
        std::array<double, 256> T;
        for (int v = 0; v < 256; ++v)
            T[v] = SrgbToLinear(v / 255.0);
        return T;
    }();
    return Table;
}

const TEncodeTable &EncodeTable()
{
    static const TEncodeTable Table = [] {
        TRoundToNearest Nearest;
        TEncodeTable T;
        // Non-negative doubles are ordered as their bit patterns: bisect those.
        const uint64_t One = std::bit_cast<uint64_t>(1.0);
        for (int n = 0; n < 255; ++n) {
            uint64_t Low = 0, High = One;  // EncodeToByte(Low) <= n < EncodeToByte(High)
            while (High - Low > 1) {
                const uint64_t Mid = Low + (High - Low) / 2;
                if (EncodeToByte(std::bit_cast<double>(Mid)) > n)
                    High = Mid;
                else
                    Low = Mid;
            }
            T.Threshold[n] = std::bit_cast<double>(High);
        }
        T.Threshold[255] = std::numeric_limits<double>::infinity();
        int Code = 0;
        for (int b = 0; b <= EncodeBuckets; ++b) {
            const double Lowest = double(b) / EncodeBuckets;
            while (Lowest >= T.Threshold[Code])
                ++Code;
            T.Code[b] = Code;
            T.Next[b] = T.Threshold[Code];
        }
        return T;
    }();
    return Table;
}

void BuildLinearKernel(const TLinearModel &model, TLinearKernel &kernel)
{
    TRoundToNearest Nearest;
    const std::array<double, 256> &Decoded = DecodeTable();
    const auto Fill = [&](const TMatrix &m, TProductSet &products) {
        for (int j = 0; j < 3; ++j)
            for (int v = 0; v < 256; ++v) {
                TProducts &P = products[j][v];
                for (int i = 0; i < 3; ++i)
                    P.Lane[i] = m[i][j] * Decoded[v];
                P.Lane[3] = model.Normal[j] * Decoded[v];
            }
    };
    kernel.HalfPlanes = model.HalfPlanes;
    Fill(model.First, kernel.Sets[0]);
    if (model.HalfPlanes)
        Fill(model.Second, kernel.Sets[1]);
}

void TColourCache::Clear() { std::fill(Keys.begin(), Keys.end(), Empty); }

// ---------------------------------------------------------------------------
// One colour
// ---------------------------------------------------------------------------

TRgb SeenFloat(const TColourView &view, const TRgb &srgb)
{
    TRoundToNearest Nearest;
    if (InLinearLight(view.colours)) {
        const TRgb Seen = SeenLinearReference(
            view, {SrgbToLinear(srgb[0]), SrgbToLinear(srgb[1]), SrgbToLinear(srgb[2])});
        return {LinearToSrgb(Seen[0]), LinearToSrgb(Seen[1]), LinearToSrgb(Seen[2])};
    }
    const double Max = std::max({srgb[0], srgb[1], srgb[2]});
    const double Min = std::min({srgb[0], srgb[1], srgb[2]});
    TRgb Out = srgb;
    for (double &v : Out)
        switch (view.colours) {
        case TColours::InvertColours:
            v = 1 - v;
            break;
        case TColours::InvertLightness:
            v = v + 1 - Max - Min;
            break;
        case TColours::MoreContrast:
            v = 0.5 + 2 * (v - 0.5);
            break;
        default:
            break;
        }
    return Out;
}

uint32_t SeenColourReference(const TColourView &view, uint32_t colour)
{
    TRoundToNearest Nearest;
    const int Max =
        int(std::max({ChannelOf(colour, 0), ChannelOf(colour, 1), ChannelOf(colour, 2)}));
    const int Min =
        int(std::min({ChannelOf(colour, 0), ChannelOf(colour, 1), ChannelOf(colour, 2)}));
    TRgb Linear;
    if (InLinearLight(view.colours)) {
        TRgb Encoded;
        for (int c = 0; c < 3; ++c)
            Encoded[c] = ChannelOf(colour, c) / 255.0;
        for (int c = 0; c < 3; ++c)
            Linear[c] = SrgbToLinear(Encoded[c]);
        Linear = SeenLinearReference(view, Linear);
    }
    uint32_t Out = 0;
    for (int c = 0; c < 3; ++c) {
        const int v = int(ChannelOf(colour, c));
        int Seen = v;
        switch (view.colours) {
        case TColours::AsTheyAre:
            break;
        case TColours::InvertColours:
            Seen = 255 - v;
            break;
        case TColours::InvertLightness:
            Seen = v + 255 - Max - Min;
            break;
        case TColours::MoreContrast:
            Seen = std::clamp(128 + 2 * (v - 128), 0, 255);
            break;
        default:
            Seen = EncodeToByte(Linear[c]);
            break;
        }
        Out |= uint32_t(Seen) << (8 * c);
    }
    return Out;
}

uint32_t SeenColour(const TColourView &view, uint32_t colour)
{
    // One transform a thread, so that asking again for the same view reuses its tables.
    thread_local TColourTransform Transform;
    uint32_t Pixel =
        0xFF000000u | ChannelOf(colour, 0) << 16 | ChannelOf(colour, 1) << 8 | ChannelOf(colour, 2);
    Transform.Apply(view, reinterpret_cast<uchar *>(&Pixel), sizeof Pixel, 1, 1);
    return ChannelOf(Pixel, 2) | ChannelOf(Pixel, 1) << 8 | ChannelOf(Pixel, 0) << 16;
}

// ---------------------------------------------------------------------------
// Areas
// ---------------------------------------------------------------------------

struct TColourTransform::TState {
    bool Built = false;
    TColourView View;
    std::unique_ptr<TLinearKernel> Linear = std::make_unique<TLinearKernel>();
    TColourCache Cache;
};

TColourTransform::TColourTransform() : FState(std::make_unique<TState>()) {}

TColourTransform::~TColourTransform() = default;

void TColourTransform::Apply(const TColourView &view, uchar *bits, qsizetype bytesPerLine,
                             int width, int height)
{
    Apply(view, bits, bytesPerLine, width, height,
          CpuHasAvx2() ? TColourKernels::Avx2 : TColourKernels::Scalar);
}

void TColourTransform::Apply(const TColourView &view, uchar *bits, qsizetype bytesPerLine,
                             int width, int height, TColourKernels kernels)
{
    if (!view.Active() || width <= 0 || height <= 0)
        return;
    TRoundToNearest Nearest;
    const bool Avx2 = kernels == TColourKernels::Avx2 && CpuHasAvx2();
    TState &S = *FState;
    if (!InLinearLight(view.colours)) {
        (Avx2 ? BytesRowsAvx2 : BytesRowsScalar)(view.colours, bits, bytesPerLine, width, height);
        return;
    }
    TColourView Model = view;
    if (!HasSeverity(Model.colours))
        Model.severity = 0;  // the same tables whatever the severity
    else
        Model.severity = ClampedSeverity(Model.severity);
    if (!S.Built || !(S.View == Model)) {
        S.Built = false;
        BuildLinearKernel(LinearModel(Model), *S.Linear);
        S.Cache.Clear();
        S.View = Model;
        S.Built = true;
    }
    (Avx2 ? LinearRowsAvx2 : LinearRowsScalar)(*S.Linear, S.Cache, bits, bytesPerLine, width,
                                               height);
}

void TColourTransform::ApplyReference(const TColourView &view, uchar *bits, qsizetype bytesPerLine,
                                      int width, int height)
{
    if (!view.Active())
        return;
    for (int y = 0; y < height; ++y) {
        auto *Row = reinterpret_cast<uint32_t *>(bits + y * bytesPerLine);
        for (int x = 0; x < width; ++x) {
            const uint32_t P = Row[x];
            const uint32_t Seen = SeenColourReference(view, ChannelOf(P, 2) | ChannelOf(P, 1) << 8 |
                                                                ChannelOf(P, 0) << 16);
            Row[x] = 0xFF000000u | ChannelOf(Seen, 0) << 16 | ChannelOf(Seen, 1) << 8 |
                     ChannelOf(Seen, 2);
        }
    }
}

}  // namespace view
