// The colour models against the published figures and the values others
// computed from them: the names, single colours, the colours each model keeps,
// the sRGB floats before rounding, and the exact encoder's tables.

#include <gtest/gtest.h>

#include "ColourView.h"
#include "ColourViewTables.h"
#include "view_cases.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

using namespace viewtest;
using view::TRgb;

namespace {

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

struct TNames {
    TColours Colours;
    const char *Caption;
    bool Severity;
    const char *FileWord;  // at severity 50
};

const TNames NameTable[] = {
    {TColours::AsTheyAre, "As they are", false, ""},
    {TColours::Protanopia, "Protanopia", false, "protanopia"},
    {TColours::Deuteranopia, "Deuteranopia", false, "deuteranopia"},
    {TColours::Tritanopia, "Tritanopia", false, "tritanopia"},
    {TColours::Achromatopsia, "Achromatopsia", false, "achromatopsia"},
    {TColours::Protanomaly, "Protanomaly", true, "protanomaly-50"},
    {TColours::Deuteranomaly, "Deuteranomaly", true, "deuteranomaly-50"},
    {TColours::Tritanomaly, "Tritanomaly", true, "tritanomaly-50"},
    {TColours::InvertColours, "Invert colours", false, "invert-colours"},
    {TColours::InvertLightness, "Invert lightness", false, "invert-lightness"},
    {TColours::MoreContrast, "More contrast", false, "more-contrast"},
};

void PrintTo(const TNames &n, std::ostream *os) { *os << n.Caption; }

class Names : public testing::TestWithParam<TNames> {};

TEST_P(Names, CaptionSeverityAndFileWord)
{
    const TNames &N = GetParam();
    EXPECT_EQ(view::ColoursCaption(N.Colours), QString::fromUtf8(N.Caption));
    EXPECT_EQ(view::HasSeverity(N.Colours), N.Severity);
    EXPECT_EQ(view::ColoursFileWord(N.Colours, 50), QString::fromUtf8(N.FileWord));
}

INSTANTIATE_TEST_SUITE_P(View, Names, testing::ValuesIn(NameTable),
                         [](const testing::TestParamInfo<TNames> &Info) {
                             return ViewName({Info.param.Colours, 50});
                         });

TEST(NamesTable, CoversEveryEntryInOrder)
{
    ASSERT_EQ(std::size(NameTable), size_t(view::ColoursCount));
    for (int c = 0; c < view::ColoursCount; ++c)
        EXPECT_EQ(int(NameTable[c].Colours), c);
}

TEST(FileWord, CarriesTheSeverityOfTheAnomaliesOnly)
{
    EXPECT_EQ(view::ColoursFileWord(TColours::Protanomaly, 10), "protanomaly-10");
    EXPECT_EQ(view::ColoursFileWord(TColours::Deuteranomaly, 90), "deuteranomaly-90");
    EXPECT_EQ(view::ColoursFileWord(TColours::Tritanomaly, 30), "tritanomaly-30");
    EXPECT_EQ(view::ColoursFileWord(TColours::Protanopia, 30), "protanopia");
    EXPECT_EQ(view::ColoursFileWord(TColours::AsTheyAre, 30), "");
}

TEST(ColourView, ActiveAndEquality)
{
    EXPECT_FALSE(TColourView{}.Active());
    EXPECT_EQ(TColourView{}.severity, 50);
    EXPECT_TRUE((TColourView{TColours::InvertColours, 50}).Active());
    EXPECT_EQ((TColourView{TColours::Protanomaly, 40}), (TColourView{TColours::Protanomaly, 40}));
    EXPECT_NE((TColourView{TColours::Protanomaly, 40}), (TColourView{TColours::Protanomaly, 50}));
    EXPECT_NE((TColourView{TColours::Protanomaly, 40}), (TColourView{TColours::Tritanomaly, 40}));
}

// ---------------------------------------------------------------------------
// Single colours
// ---------------------------------------------------------------------------

struct TSeen {
    const char *Name;
    TColourView View;
    uint32_t From, To;  // #RRGGBB
};

// The published checks, then values computed apart from this code, in double
// precision, from the same figures (the Tritanopia rows on both sides of the
// separation plane: red, yellow and orange on the first, the rest on the second).
const TSeen SeenTable[] = {
    {"ProtanopiaRed", {TColours::Protanopia}, 0xFF0000, 0x5E5E0D},
    {"DeuteranopiaRed", {TColours::Deuteranopia}, 0xFF0000, 0x939300},
    {"ProtanopiaBlue", {TColours::Protanopia}, 0x0000FF, 0x0000FF},
    {"ProtanopiaYellow", {TColours::Protanopia}, 0xFFFF00, 0xFFFF00},
    {"DeuteranopiaBlue", {TColours::Deuteranopia}, 0x0000FF, 0x0000FF},
    {"DeuteranopiaYellow", {TColours::Deuteranopia}, 0xFFFF00, 0xFFFF00},
    {"InvertLightness336699", {TColours::InvertLightness}, 0x336699, 0x6699CC},
    {"ProtanopiaGreen", {TColours::Protanopia}, 0x00FF00, 0xF2F200},
    {"ProtanopiaOrange", {TColours::Protanopia}, 0xFF8000, 0x96960A},
    {"Protanopia123456", {TColours::Protanopia}, 0x123456, 0x313156},
    {"DeuteranopiaGreen", {TColours::Deuteranopia}, 0x00FF00, 0xDBDB29},
    {"DeuteranopiaMint", {TColours::Deuteranopia}, 0xC0FFEE, 0xEFEFEF},
    {"TritanopiaRed", {TColours::Tritanopia}, 0xFF0000, 0xFF004E},
    {"TritanopiaYellow", {TColours::Tritanopia}, 0xFFFF00, 0xFFEEF1},
    {"TritanopiaOrange", {TColours::Tritanopia}, 0xFF8000, 0xFF7489},
    {"TritanopiaGreen", {TColours::Tritanopia}, 0x00FF00, 0x79E9FF},
    {"TritanopiaBlue", {TColours::Tritanopia}, 0x0000FF, 0x006288},
    {"Tritanopia336699", {TColours::Tritanopia}, 0x336699, 0x226C80},
    {"TritanopiaMint", {TColours::Tritanopia}, 0xC0FFEE, 0xC8FAFF},
    {"AchromatopsiaRed", {TColours::Achromatopsia}, 0xFF0000, 0x7F7F7F},
    {"AchromatopsiaGreen", {TColours::Achromatopsia}, 0x00FF00, 0xDCDCDC},
    {"AchromatopsiaBlue", {TColours::Achromatopsia}, 0x0000FF, 0x4C4C4C},
    {"Achromatopsia123456", {TColours::Achromatopsia}, 0x123456, 0x333333},
    {"Protanomaly50Red", {TColours::Protanomaly, 50}, 0xFF0000, 0xB45600},
    {"Protanomaly50Sky", {TColours::Protanomaly, 50}, 0x00A0FF, 0x5AA1FF},
    {"Protanomaly90Red", {TColours::Protanomaly, 90}, 0xFF0000, 0x7D5E00},
    {"Protanomaly90Mint", {TColours::Protanomaly, 90}, 0xC0FFEE, 0xF7F7ED},
    {"Deuteranomaly50Red", {TColours::Deuteranomaly, 50}, 0xFF0000, 0xC37600},
    {"Deuteranomaly50Blue", {TColours::Deuteranomaly, 50}, 0x0000FF, 0x0036FD},
    {"Deuteranomaly50Yellow", {TColours::Deuteranomaly, 50}, 0xFFFF00, 0xFFFB23},
    {"Tritanomaly50Green", {TColours::Tritanomaly, 50}, 0x00FF00, 0x2EFA89},
    {"Tritanomaly50123456", {TColours::Tritanomaly, 50}, 0x123456, 0x0A364F},
    {"Tritanomaly10Red", {TColours::Tritanomaly, 10}, 0xFF0000, 0xF72817},
    {"Tritanomaly10Yellow", {TColours::Tritanomaly, 10}, 0xFFFF00, 0xFFFD47},
    {"InvertColours336699", {TColours::InvertColours}, 0x336699, 0xCC9966},
    {"InvertColoursRed", {TColours::InvertColours}, 0xFF0000, 0x00FFFF},
    {"InvertLightnessRed", {TColours::InvertLightness}, 0xFF0000, 0xFF0000},
    {"InvertLightnessMint", {TColours::InvertLightness}, 0xC0FFEE, 0x003F2E},
    {"InvertLightnessNavy", {TColours::InvertLightness}, 0x000080, 0x7F7FFF},
    {"MoreContrast336699", {TColours::MoreContrast}, 0x336699, 0x004CB2},
    {"MoreContrastMidtones", {TColours::MoreContrast}, 0x7F8081, 0x7E8082},
    {"MoreContrastMint", {TColours::MoreContrast}, 0xC0FFEE, 0xFFFFFF},
    {"AsTheyAre336699", {TColours::AsTheyAre}, 0x336699, 0x336699},
};

void PrintTo(const TSeen &s, std::ostream *os) { *os << s.Name; }

class Seen : public testing::TestWithParam<TSeen> {};

TEST_P(Seen, ReferenceAndKernelGiveThePinnedColour)
{
    const TSeen &S = GetParam();
    EXPECT_EQ(Hex(view::SeenColourReference(S.View, FromHex(S.From))), Hex(FromHex(S.To)));
    EXPECT_EQ(Hex(view::SeenColour(S.View, FromHex(S.From))), Hex(FromHex(S.To)));
}

INSTANTIATE_TEST_SUITE_P(View, Seen, testing::ValuesIn(SeenTable),
                         [](const testing::TestParamInfo<TSeen> &Info) { return Info.param.Name; });

TEST(SeenColour, IgnoresTheTopByteAndReturnsItZero)
{
    const TColourView Protan{TColours::Protanopia};
    EXPECT_EQ(view::SeenColourReference(Protan, 0xAB0000FFu), FromHex(0x5E5E0D));
    EXPECT_EQ(view::SeenColour(Protan, 0xAB0000FFu), FromHex(0x5E5E0D));
    EXPECT_EQ(view::SeenColour({TColours::AsTheyAre}, 0xAB123456u), 0x00123456u);
}

// ---------------------------------------------------------------------------
// What each model keeps
// ---------------------------------------------------------------------------

class VisionModel : public testing::TestWithParam<TColourView> {};

// Every row of every published matrix sums to 1 within 1e-5, so greys stay
// grey in linear light and their codes come back unchanged: white, black and
// all 254 greys between.
TEST_P(VisionModel, KeepsEveryGrey)
{
    const TColourView &V = GetParam();
    int Changed = 0;
    for (uint32_t g = 0; g < 256; ++g) {
        const uint32_t Grey = g | g << 8 | g << 16;
        const uint32_t Reference = view::SeenColourReference(V, Grey);
        EXPECT_EQ(Hex(Reference), Hex(Grey)) << "reference";
        EXPECT_EQ(Hex(view::SeenColour(V, Grey)), Hex(Reference)) << "kernel";
        if (Reference != Grey && ++Changed == 3)
            FAIL() << "giving up after 3 greys";
    }
}

INSTANTIATE_TEST_SUITE_P(View, VisionModel, testing::ValuesIn(VisionViews()),
                         [](const testing::TestParamInfo<TColourView> &Info) {
                             return ViewName(Info.param);
                         });

// The models on 8-bit values do not keep greys by design; what they do with them.
TEST(ByteModels, GreysAsDefined)
{
    for (int g = 0; g < 256; ++g) {
        const uint32_t Grey = uint32_t(g) * 0x010101u;
        const auto GreyOf = [](int v) { return uint32_t(v) * 0x010101u; };
        EXPECT_EQ(view::SeenColourReference({TColours::InvertColours}, Grey), GreyOf(255 - g));
        EXPECT_EQ(view::SeenColourReference({TColours::InvertLightness}, Grey), GreyOf(255 - g));
        EXPECT_EQ(view::SeenColourReference({TColours::MoreContrast}, Grey),
                  GreyOf(std::clamp(2 * g - 128, 0, 255)));
    }
    EXPECT_EQ(view::SeenColourReference({TColours::MoreContrast}, 0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(view::SeenColourReference({TColours::MoreContrast}, 0), 0u);
}

// The dichromat models of Viénot et al. keep the two colours their planes are
// anchored on: blue and yellow.
TEST(Dichromats, ProtanAndDeutanKeepBlueAndYellowAtEveryShade)
{
    for (TColours c : {TColours::Protanopia, TColours::Deuteranopia})
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t Blue = v << 16, Yellow = v | v << 8;
            EXPECT_EQ(Hex(view::SeenColourReference({c}, Blue)), Hex(Blue));
            EXPECT_EQ(Hex(view::SeenColourReference({c}, Yellow)), Hex(Yellow));
        }
}

// ---------------------------------------------------------------------------
// Floats before rounding
// ---------------------------------------------------------------------------

// The gold values have 8 decimals.
constexpr double GoldTolerance = 5e-9;

TEST(SeenFloat, Deuteranomaly50MatchesTheGoldValues)
{
    const TRgb Out = view::SeenFloat({TColours::Deuteranomaly, 50}, {0.1, 0.2, 0.3});
    EXPECT_NEAR(Out[0], 0.12440528, GoldTolerance);
    EXPECT_NEAR(Out[1], 0.19103024, GoldTolerance);
    EXPECT_NEAR(Out[2], 0.29911687, GoldTolerance);
}

// Halfway between the published 0.9 and 1.0.
TEST(SeenFloat, Protanomaly95IsInterpolatedAsTheGoldValues)
{
    const TRgb Out = view::SeenFloat({TColours::Protanomaly, 95}, {0.9, 0.5, 0.3});
    EXPECT_NEAR(Out[0], 0.62151883, GoldTolerance);
    EXPECT_NEAR(Out[1], 0.55237436, GoldTolerance);
    EXPECT_NEAR(Out[2], 0.27997229, GoldTolerance);
}

TEST(SeenFloat, IsNotClipped)
{
    // Deuteranopia's blue row takes 0.02234 of green from 0.02234 of red: pure
    // red goes below zero.
    const TRgb Out = view::SeenFloat({TColours::Deuteranopia}, {1.0, 0.0, 0.0});
    EXPECT_LT(Out[2], 0.0);
    EXPECT_NEAR(Out[2], 12.92 * -0.02234, 1e-12);
}

TEST(SeenFloat, ByteModelsOnFloats)
{
    const TRgb In{0.2, 0.4, 0.6};
    const TRgb Inverted = view::SeenFloat({TColours::InvertColours}, In);
    const TRgb Lightness = view::SeenFloat({TColours::InvertLightness}, In);
    const TRgb Contrast = view::SeenFloat({TColours::MoreContrast}, In);
    const TRgb Same = view::SeenFloat({TColours::AsTheyAre}, In);
    for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(Inverted[c], 1 - In[c]);
        EXPECT_DOUBLE_EQ(Lightness[c], In[c] + 1 - 0.6 - 0.2);
        EXPECT_DOUBLE_EQ(Contrast[c], 0.5 + 2 * (In[c] - 0.5));
        EXPECT_EQ(Same[c], In[c]);
    }
}

// ---------------------------------------------------------------------------
// The figures
// ---------------------------------------------------------------------------

TEST(MachadoMatrix, PublishedStepsAsTheyStandAndHalfwayBetween)
{
    const view::TMatrix P50 = view::MachadoMatrix(TColours::Protanomaly, 50);
    EXPECT_EQ(P50[0][0], 0.458064);
    EXPECT_EQ(P50[2][2], 1.024301);
    const view::TMatrix D10 = view::MachadoMatrix(TColours::Deuteranomaly, 10);
    EXPECT_EQ(D10[1][2], 0.011370);
    const view::TMatrix T100 = view::MachadoMatrix(TColours::Tritanomaly, 100);
    EXPECT_EQ(T100[2][1], 0.691367);
    const view::TMatrix T0 = view::MachadoMatrix(TColours::Tritanomaly, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(T0[i][j], i == j ? 1.0 : 0.0);
    const view::TMatrix T35 = view::MachadoMatrix(TColours::Tritanomaly, 35);
    EXPECT_DOUBLE_EQ(T35[2][1], (0.148296 + 0.193991) / 2);
    // Clamped to the published range.
    EXPECT_EQ(view::MachadoMatrix(TColours::Protanomaly, 130)[0][0], 0.152286);
    EXPECT_EQ(view::MachadoMatrix(TColours::Protanomaly, -5)[0][0], 1.0);
}

TEST(SrgbCurve, PiecesMeetAtThePublishedBreakpoints)
{
    EXPECT_EQ(view::SrgbToLinear(0.0), 0.0);
    EXPECT_DOUBLE_EQ(view::SrgbToLinear(1.0), 1.0);
    EXPECT_DOUBLE_EQ(view::SrgbToLinear(0.04045), 0.04045 / 12.92);
    EXPECT_NEAR(view::SrgbToLinear(0.5), 0.21404114048223255, 1e-15);
    EXPECT_DOUBLE_EQ(view::LinearToSrgb(0.0031308), 12.92 * 0.0031308);
    EXPECT_NEAR(view::LinearToSrgb(view::SrgbToLinear(0.3)), 0.3, 1e-15);
    EXPECT_NEAR(view::LinearToSrgb(0.5), 0.7353569830524495, 1e-15);
}

// ---------------------------------------------------------------------------
// The exact encoder
// ---------------------------------------------------------------------------

double Step(double x, int64_t ulps)
{
    return std::bit_cast<double>(std::bit_cast<int64_t>(x) + ulps);
}

TEST(EncodeTable, EveryCodeComesBackFromItsDecodedValue)
{
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(int(view::EncodeToByte(view::DecodeTable()[v])), v);
}

// Each threshold is the first double of its code; the encoder is constant from
// 4096 doubles below it to just below, and from it to 4096 doubles above.
TEST(EncodeTable, ThresholdsAreTheFirstDoubleOfEachCode)
{
    const view::TEncodeTable &E = view::EncodeTable();
    for (int n = 0; n < 255; ++n) {
        SCOPED_TRACE(n);
        const double T = E.Threshold[n];
        ASSERT_GT(T, 0.0);
        ASSERT_LT(T, 1.0);
        EXPECT_EQ(int(view::EncodeToByte(T)), n + 1);
        EXPECT_EQ(int(view::EncodeToByte(Step(T, -1))), n);
        for (int64_t k = 1; k <= 4096; ++k) {
            ASSERT_EQ(int(view::EncodeToByte(Step(T, -k))), n) << k << " below";
            ASSERT_EQ(int(view::EncodeToByte(Step(T, k - 1))), n + 1) << k - 1 << " above";
        }
        if (n > 0) {
            EXPECT_LT(E.Threshold[n - 1], T);
        }
    }
    EXPECT_EQ(E.Threshold[255], std::numeric_limits<double>::infinity());
}

TEST(EncodeTable, NoBucketHoldsTwoThresholds)
{
    const view::TEncodeTable &E = view::EncodeTable();
    for (int b = 0; b < view::EncodeBuckets; ++b) {
        SCOPED_TRACE(b);
        const double Low = double(b) / view::EncodeBuckets;
        const double High = double(b + 1) / view::EncodeBuckets;  // the next bucket's
        EXPECT_EQ(E.Code[b], int(view::EncodeToByte(Low)));
        EXPECT_EQ(E.Next[b], E.Threshold[E.Code[b]]);
        if (E.Code[b] < 255) {
            EXPECT_GE(E.Threshold[E.Code[b] + 1], High);
        }
    }
    EXPECT_EQ(E.Code[view::EncodeBuckets], 255);
}

}  // namespace
