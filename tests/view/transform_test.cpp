// The fast kernels against the literal reference, byte for byte: seeded tables
// of colours for every view, seeded areas with padded rows folded into one
// pinned checksum, one transform kept across calls and views, and what the
// byte models keep.
//
// GLIMRA_VIEW_CASE=<n> runs area case n alone; GLIMRA_VIEW_ALL_COLOURS=1 runs
// the colour tables over all 2^24 colours instead of a seeded sample.

#include <gtest/gtest.h>

#include "ColourView.h"
#include "ColourViewTables.h"
#include "view_cases.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace viewtest;
using view::TColourKernels;
using view::TColourTransform;

namespace {

const TColourKernels AllKernels[] = {TColourKernels::Scalar, TColourKernels::Avx2};

std::string KernelName(TColourKernels k) { return k == TColourKernels::Avx2 ? "Avx2" : "Scalar"; }

void SkipWithoutKernel(TColourKernels k)
{
    if (k == TColourKernels::Avx2 && !view::CpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
}

// A picture of 32-bit pixels over its own buffer, rows `pad` pixels longer than
// the width; the last row ends the allocation (no padding after it), so that a
// kernel reading or writing past its last pixel leaves the buffer.
struct TArea {
    int Width = 0, Height = 0, Pad = 0;
    std::vector<uint32_t> Pixels;

    TArea(int width, int height, int pad)
        : Width(width), Height(height), Pad(pad),
          Pixels(size_t(width + pad) * size_t(height - 1) + size_t(width), 0xCDCDCDCDu)
    {}
    qsizetype BytesPerLine() const { return qsizetype(Width + Pad) * 4; }
    uchar *Bits() { return reinterpret_cast<uchar *>(Pixels.data()); }
    uint32_t &At(int x, int y) { return Pixels[size_t(y) * size_t(Width + Pad) + size_t(x)]; }
};

std::string FirstDifference(const TArea &Expected, const TArea &Actual)
{
    for (size_t k = 0; k < Expected.Pixels.size(); ++k)
        if (Expected.Pixels[k] != Actual.Pixels[k]) {
            const size_t Row = size_t(Expected.Width + Expected.Pad);
            std::ostringstream Out;
            Out << std::hex << "first difference at x " << std::dec << k % Row << ", y " << k / Row
                << std::hex << ": expected 0x" << Expected.Pixels[k] << ", actual 0x"
                << Actual.Pixels[k];
            return Out.str();
        }
    return "no difference";
}

// ---------------------------------------------------------------------------
// Seeded colours through every view
// ---------------------------------------------------------------------------

bool AllColoursAsked() { return std::getenv("GLIMRA_VIEW_ALL_COLOURS") != nullptr; }

// The colours of one table: the primaries, secondaries and greys, every channel
// value alone, then seeded random colours (or all 2^24).
std::vector<uint32_t> TableColours(uint32_t Seed)
{
    std::vector<uint32_t> Colours;
    if (AllColoursAsked()) {
        Colours.resize(size_t(1) << 24);
        for (uint32_t c = 0; c < Colours.size(); ++c)
            Colours[c] = c;
        return Colours;
    }
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t Mask :
             {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFFFF00u, 0xFF00FFu, 0xFFFFFFu})
            Colours.push_back((v * 0x010101u) & Mask);
    std::mt19937 Rng(Seed);
    for (int k = 0; k < 1 << 17; ++k)
        Colours.push_back(Rng() & 0xFFFFFFu);
    return Colours;
}

class ColourTable : public testing::TestWithParam<std::tuple<TColourView, TColourKernels>> {};

TEST_P(ColourTable, KernelGivesTheReferenceBytes)
{
    const auto [View, Kernel] = GetParam();
    SkipWithoutKernel(Kernel);
    const std::vector<uint32_t> Colours = TableColours(0xC0105EEDu);
    // One row of 0xffRRGGBB pixels a 4096 colours, 4th bytes not yet 0xFF.
    constexpr int Width = 4096;
    TColourTransform Transform;
    int Failures = 0;
    for (size_t First = 0; First < Colours.size(); First += Width) {
        const int Count = int(std::min<size_t>(Width, Colours.size() - First));
        std::vector<uint32_t> Fast(static_cast<size_t>(Count)), Reference(Fast.size());
        for (int k = 0; k < Count; ++k)
            Fast[k] = Reference[k] = Colours[First + size_t(k)] | uint32_t(k & 0x7F) << 24;
        Transform.Apply(View, reinterpret_cast<uchar *>(Fast.data()), Count * 4, Count, 1, Kernel);
        TColourTransform::ApplyReference(View, reinterpret_cast<uchar *>(Reference.data()),
                                         Count * 4, Count, 1);
        for (int k = 0; k < Count && Failures < 5; ++k)
            if (Fast[k] != Reference[k]) {
                ++Failures;
                ADD_FAILURE() << "#" << std::hex << (Colours[First + size_t(k)]) << ": expected 0x"
                              << Reference[k] << ", actual 0x" << Fast[k];
            }
        if (Failures == 5)
            FAIL() << "giving up after 5 colours";
    }
    // The one-colour call and the reference's own pixel order, on the sample.
    for (size_t k = 0; k < Colours.size(); k += AllColoursAsked() ? 4099 : 7) {
        const uint32_t Colour = Colours[k];
        const uint32_t Bgr = FromHex(Colour);
        ASSERT_EQ(Hex(view::SeenColour(View, Bgr)), Hex(view::SeenColourReference(View, Bgr)));
        uint32_t Pixel = Colour;
        TColourTransform::ApplyReference(View, reinterpret_cast<uchar *>(&Pixel), 4, 1, 1);
        if (View.Active()) {
            ASSERT_EQ(Pixel, 0xFF000000u | FromHex(view::SeenColourReference(View, Bgr)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(View, ColourTable,
                         testing::Combine(testing::ValuesIn(AllViews()),
                                          testing::ValuesIn(AllKernels)),
                         [](const auto &Info) {
                             return ViewName(std::get<0>(Info.param)) + "_" +
                                    KernelName(std::get<1>(Info.param));
                         });

// ---------------------------------------------------------------------------
// Seeded areas, one transform through many views
// ---------------------------------------------------------------------------

constexpr uint32_t FirstAreaSeed = 0xA7EA0000u;
constexpr int AreaCases = 300;

struct TAreaCase {
    int Index;
    uint32_t Seed;
    TColourView View;
    int Width, Height, Pad;
    int Content;  // 0 noise, 1 runs, 2 a few colours, 3 ramps
};

TAreaCase MakeAreaCase(int Index)
{
    TAreaCase C{};
    C.Index = Index;
    C.Seed = FirstAreaSeed + uint32_t(Index);
    std::mt19937 Rng(C.Seed);
    const auto Between = [&](int Low, int High) {
        return Low + int(Rng() % uint32_t(High - Low + 1));
    };
    const std::vector<TColourView> Views = AllViews();
    C.View = Views[size_t(Between(0, int(Views.size()) - 1))];
    C.Width = Between(0, 3) == 0 ? Between(1, 9) : Between(1, 300);
    C.Height = Between(1, 24);
    C.Pad = Between(0, 2) == 0 ? 0 : Between(1, 5);
    C.Content = Between(0, 3);
    return C;
}

std::string Describe(const TAreaCase &C)
{
    std::ostringstream Out;
    Out << "case " << C.Index << " (seed 0x" << std::hex << C.Seed << std::dec
        << "): " << ViewName(C.View) << ", " << C.Width << "x" << C.Height << ", padding " << C.Pad
        << ", content " << C.Content << "; replay with GLIMRA_VIEW_CASE=" << C.Index;
    return Out.str();
}

TArea MakeArea(const TAreaCase &C)
{
    TArea A(C.Width, C.Height, C.Pad);
    std::mt19937 Rng(C.Seed ^ 0x5A5A5A5Au);
    uint32_t Palette[4];
    for (uint32_t &P : Palette)
        P = Rng();
    uint32_t Run = Rng();
    for (int y = 0; y < C.Height; ++y)
        for (int x = 0; x < C.Width; ++x) {
            uint32_t &P = A.At(x, y);
            switch (C.Content) {
            case 0:
                P = Rng();
                break;
            case 1:
                if (Rng() % 12 == 0)
                    Run = Rng();
                P = Run;
                break;
            case 2:
                P = Palette[Rng() % 4];
                break;
            default:
                P = uint32_t(x * 3) << 16 | uint32_t(y * 11 + x) << 8 | uint32_t(x + y) |
                    (Rng() << 24);
                break;
            }
        }
    return A;
}

std::optional<int> OnlyCase()
{
    if (const char *Value = std::getenv("GLIMRA_VIEW_CASE"))
        return std::atoi(Value);
    return std::nullopt;
}

std::vector<int> AreaCaseIndices()
{
    if (const auto Only = OnlyCase())
        return {*Only};
    std::vector<int> All(AreaCases);
    for (int k = 0; k < AreaCases; ++k)
        All[size_t(k)] = k;
    return All;
}

class Areas : public testing::TestWithParam<TColourKernels> {};

// One transform for all cases, as a window keeps one: its tables and cache go
// from view to view, and each area must still come out as the reference's.
TEST_P(Areas, OneTransformThroughManyViewsGivesTheReferenceBytes)
{
    SkipWithoutKernel(GetParam());
    TColourTransform Transform;
    int Failures = 0;
    for (int Index : AreaCaseIndices()) {
        const TAreaCase C = MakeAreaCase(Index);
        SCOPED_TRACE(Describe(C));
        TArea Reference = MakeArea(C), Fast = Reference;
        TColourTransform::ApplyReference(C.View, Reference.Bits(), Reference.BytesPerLine(),
                                         C.Width, C.Height);
        Transform.Apply(C.View, Fast.Bits(), Fast.BytesPerLine(), C.Width, C.Height, GetParam());
        if (Fast.Pixels != Reference.Pixels) {
            ADD_FAILURE() << FirstDifference(Reference, Fast);
            if (++Failures == 5)
                FAIL() << "giving up after 5 cases";
        }
        // The padding stays as it was.
        for (int y = 0; y + 1 < C.Height; ++y)
            for (int x = C.Width; x < C.Width + C.Pad; ++x)
                ASSERT_EQ(Fast.At(x, y), 0xCDCDCDCDu);
    }
}

INSTANTIATE_TEST_SUITE_P(View, Areas, testing::ValuesIn(AllKernels),
                         [](const auto &Info) { return KernelName(Info.param); });

uint64_t Fnv1a(uint64_t Hash, const void *Data, size_t Size)
{
    const auto *Bytes = static_cast<const uint8_t *>(Data);
    for (size_t k = 0; k < Size; ++k)
        Hash = (Hash ^ Bytes[k]) * 0x100000001B3ull;
    return Hash;
}

// The reference's bytes of all area cases folded into one checksum: a change
// of a figure, the curve, the rounding or the pixel order shows here.
TEST(AreasChecksum, ReferenceBytesArePinned)
{
    if (OnlyCase())
        GTEST_SKIP() << "one case only";
    uint64_t Hash = 0xCBF29CE484222325ull;
    for (int Index = 0; Index < AreaCases; ++Index) {
        const TAreaCase C = MakeAreaCase(Index);
        TArea A = MakeArea(C);
        TColourTransform::ApplyReference(C.View, A.Bits(), A.BytesPerLine(), C.Width, C.Height);
        Hash = Fnv1a(Hash, A.Pixels.data(), A.Pixels.size() * 4);
    }
    EXPECT_EQ(Hash, 0xEB36B99E11745565ull) << std::hex << "0x" << Hash;
}

// ---------------------------------------------------------------------------
// One transform across calls
// ---------------------------------------------------------------------------

class Reuse : public testing::TestWithParam<TColourKernels> {};

// The tick applies the same view to fresh pixels every 200 ms; the view then
// changes, by entry or by severity alone, and back.
TEST_P(Reuse, EachCallGivesItsOwnViewsBytes)
{
    SkipWithoutKernel(GetParam());
    const TColourView Sequence[] = {
        {TColours::Protanopia},      {TColours::Protanopia},        {TColours::Deuteranopia},
        {TColours::Protanomaly, 40}, {TColours::Protanomaly, 50},   {TColours::InvertLightness},
        {TColours::Protanomaly, 50}, {TColours::Tritanopia},        {TColours::AsTheyAre},
        {TColours::Tritanopia},      {TColours::Achromatopsia, 10}, {TColours::Achromatopsia, 90},
        {TColours::Protanopia},
    };
    TAreaCase C{};
    C.Seed = 0x71C4u;
    C.Width = 97;
    C.Height = 89;
    C.Pad = 3;
    C.Content = 2;  // a few colours: the cache answers nearly every pixel
    TColourTransform Transform;
    for (const TColourView &V : Sequence) {
        SCOPED_TRACE(ViewName(V));
        TArea Reference = MakeArea(C), Fast = Reference;
        TColourTransform::ApplyReference(V, Reference.Bits(), Reference.BytesPerLine(), C.Width,
                                         C.Height);
        Transform.Apply(V, Fast.Bits(), Fast.BytesPerLine(), C.Width, C.Height, GetParam());
        ASSERT_EQ(Fast.Pixels, Reference.Pixels) << FirstDifference(Reference, Fast);
    }
}

TEST_P(Reuse, AsTheyAreTouchesNothing)
{
    SkipWithoutKernel(GetParam());
    TAreaCase C{};
    C.Seed = 0xA5u;
    C.Width = 13;
    C.Height = 5;
    C.Pad = 2;
    C.Content = 0;
    TArea A = MakeArea(C);
    const std::vector<uint32_t> Before = A.Pixels;
    TColourTransform Transform;
    Transform.Apply({TColours::AsTheyAre}, A.Bits(), A.BytesPerLine(), C.Width, C.Height,
                    GetParam());
    EXPECT_EQ(A.Pixels, Before);
    TColourTransform::ApplyReference({TColours::AsTheyAre}, A.Bits(), A.BytesPerLine(), C.Width,
                                     C.Height);
    EXPECT_EQ(A.Pixels, Before);
}

TEST_P(Reuse, EmptyAreasAreLeftAlone)
{
    SkipWithoutKernel(GetParam());
    uint32_t Pixel = 0x12345678u;
    TColourTransform Transform;
    Transform.Apply({TColours::InvertColours}, reinterpret_cast<uchar *>(&Pixel), 4, 0, 1,
                    GetParam());
    Transform.Apply({TColours::Protanopia}, reinterpret_cast<uchar *>(&Pixel), 4, 1, 0, GetParam());
    EXPECT_EQ(Pixel, 0x12345678u);
}

INSTANTIATE_TEST_SUITE_P(View, Reuse, testing::ValuesIn(AllKernels),
                         [](const auto &Info) { return KernelName(Info.param); });

// ---------------------------------------------------------------------------
// The byte models over every colour
// ---------------------------------------------------------------------------

class ByteModel : public testing::TestWithParam<std::tuple<TColours, TColourKernels>> {};

TEST_P(ByteModel, KernelGivesTheReferenceForAllColours)
{
    const auto [Colours, Kernel] = GetParam();
    SkipWithoutKernel(Kernel);
    constexpr int Width = 1 << 12;
    TColourTransform Transform;
    std::vector<uint32_t> Fast(Width), Reference(Width);
    for (uint32_t First = 0; First < 1u << 24; First += Width) {
        for (int k = 0; k < Width; ++k)
            Fast[size_t(k)] = Reference[size_t(k)] = (First + uint32_t(k)) | uint32_t(k) << 24;
        Transform.Apply({Colours}, reinterpret_cast<uchar *>(Fast.data()), Width * 4, Width, 1,
                        Kernel);
        TColourTransform::ApplyReference({Colours}, reinterpret_cast<uchar *>(Reference.data()),
                                         Width * 4, Width, 1);
        ASSERT_EQ(Fast, Reference) << "colours from 0x" << std::hex << First;
    }
}

INSTANTIATE_TEST_SUITE_P(View, ByteModel,
                         testing::Combine(testing::Values(TColours::InvertColours,
                                                          TColours::InvertLightness,
                                                          TColours::MoreContrast),
                                          testing::ValuesIn(AllKernels)),
                         [](const auto &Info) {
                             return ViewName({std::get<0>(Info.param)}) + "_" +
                                    KernelName(std::get<1>(Info.param));
                         });

// Hue and HSL saturation from the integer channels: the same channel
// differences and sums give the same doubles.
struct THueSaturation {
    double Hue = 0, Saturation = 0;
    bool operator==(const THueSaturation &) const = default;
};

THueSaturation HueSaturationOf(uint32_t bgr)
{
    const int r = int(bgr & 0xFF), g = int(bgr >> 8 & 0xFF), b = int(bgr >> 16 & 0xFF);
    const int Max = std::max({r, g, b}), Min = std::min({r, g, b}), Chroma = Max - Min;
    THueSaturation Out;
    if (Chroma == 0)
        return Out;
    if (Max == r && g - Min >= b - Min)
        Out.Hue = 60.0 * (g - b) / Chroma;
    else if (Max == r)
        Out.Hue = 360.0 + 60.0 * (g - b) / Chroma;
    else if (Max == g)
        Out.Hue = 120.0 + 60.0 * (b - r) / Chroma;
    else
        Out.Hue = 240.0 + 60.0 * (r - g) / Chroma;
    Out.Saturation = double(Chroma) / (255 - std::abs(Max + Min - 255));
    return Out;
}

int LightnessSum(uint32_t bgr)
{
    const int r = int(bgr & 0xFF), g = int(bgr >> 8 & 0xFF), b = int(bgr >> 16 & 0xFF);
    return std::max({r, g, b}) + std::min({r, g, b});
}

struct THueCase {
    const char *Name;
    uint32_t Colour;  // #RRGGBB
};

const THueCase HueCases[] = {
    {"Red", 0xFF0000},         {"Orange", 0xFF8000},      {"DarkOlive", 0x556B2F},
    {"Teal", 0x008080},        {"SteelBlue", 0x4682B4},   {"Purple", 0x800080},
    {"Pink", 0xFFC0CB},        {"Mint", 0xC0FFEE},        {"Navy", 0x000080},
    {"Slate", 0x336699},       {"NearGrey", 0x7F8081},    {"Chocolate", 0xD2691E},
    {"DeepMagenta", 0xC71585}, {"LightYellow", 0xFFFFE0},
};

void PrintTo(const THueCase &h, std::ostream *os) { *os << h.Name; }

class InvertLightnessHue : public testing::TestWithParam<THueCase> {};

TEST_P(InvertLightnessHue, KeepsHueAndSaturationAndMirrorsLightness)
{
    const uint32_t In = FromHex(GetParam().Colour);
    const uint32_t Out = view::SeenColour({TColours::InvertLightness}, In);
    EXPECT_EQ(Out, view::SeenColourReference({TColours::InvertLightness}, In));
    EXPECT_EQ(HueSaturationOf(Out).Hue, HueSaturationOf(In).Hue) << Hex(Out);
    EXPECT_EQ(HueSaturationOf(Out).Saturation, HueSaturationOf(In).Saturation) << Hex(Out);
    EXPECT_EQ(LightnessSum(Out), 510 - LightnessSum(In)) << Hex(Out);
    // Twice is the colour again.
    EXPECT_EQ(view::SeenColour({TColours::InvertLightness}, Out), In);
}

INSTANTIATE_TEST_SUITE_P(View, InvertLightnessHue, testing::ValuesIn(HueCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(InvertLightnessHue, KeptOverAGridOfColours)
{
    for (uint32_t r = 0; r < 256; r += 5)
        for (uint32_t g = 0; g < 256; g += 5)
            for (uint32_t b = 0; b < 256; b += 5) {
                const uint32_t In = r | g << 8 | b << 16;
                const uint32_t Out = view::SeenColourReference({TColours::InvertLightness}, In);
                ASSERT_EQ(HueSaturationOf(Out), HueSaturationOf(In)) << Hex(In) << " " << Hex(Out);
                ASSERT_EQ(LightnessSum(Out), 510 - LightnessSum(In)) << Hex(In);
            }
}

}  // namespace
