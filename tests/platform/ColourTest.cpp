// The colour vocabulary: the channels of 0x00BBGGRR, QImage's 0xAARRGGBB and
// back, the texts, the wrapping difference and the reference point's "none".

#include "Colour.h"

#include <QColor>
#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Red in the low byte, as the screen's readout has it.
static_assert(RedOf(0x0A0B0C) == 0x0C && GreenOf(0x0A0B0C) == 0x0B && BlueOf(0x0A0B0C) == 0x0A);
static_assert(ColourOf(0x12, 0x34, 0x56) == 0x563412);
static_assert(ColourFromRgb32(0x80FF0000u) == 0x0000FF);  // red, any alpha
static_assert(Rgb32Of(0x0000FF) == 0xFFFF0000u);
static_assert(!HasRefPoint(QPoint(0, 0)) && HasRefPoint(QPoint(0, 1)) &&
              HasRefPoint(QPoint(-1, 0)));

struct ColourCase {
    const char *name;
    uint32_t colour;  // 0x00BBGGRR
    unsigned r, g, b;
    const char *hex, *rgb;
};

void PrintTo(const ColourCase &c, std::ostream *os) { *os << c.name; }

class Colour : public testing::TestWithParam<ColourCase> {};

TEST_P(Colour, ChannelsTextsAndQtsValue)
{
    const ColourCase &c = GetParam();
    EXPECT_EQ(RedOf(c.colour), c.r);
    EXPECT_EQ(GreenOf(c.colour), c.g);
    EXPECT_EQ(BlueOf(c.colour), c.b);
    EXPECT_EQ(ColourOf(c.r, c.g, c.b), c.colour & 0xFFFFFFu);
    EXPECT_STREQ(ColourHexText(c.colour).data(), c.hex);
    EXPECT_STREQ(ColourRgbText(c.colour).data(), c.rgb);
    if (c.colour == CLR_INVALID)
        return;
    // Qt's own reading of the 0xAARRGGBB value agrees channel by channel.
    const QColor qt(Rgb32Of(c.colour));
    EXPECT_EQ(qt.red(), int(c.r));
    EXPECT_EQ(qt.green(), int(c.g));
    EXPECT_EQ(qt.blue(), int(c.b));
    EXPECT_EQ(qt.alpha(), 255);
    EXPECT_EQ(ColourFromRgb32(qRgba(int(c.r), int(c.g), int(c.b), 0x7F)), c.colour);
    EXPECT_EQ(ColourFromRgb32(Rgb32Of(c.colour)), c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, Colour,
    testing::Values(
        ColourCase{"Black", 0x000000, 0, 0, 0, "#000000", "rgb(0, 0, 0)"},
        ColourCase{"White", 0xFFFFFF, 255, 255, 255, "#FFFFFF", "rgb(255, 255, 255)"},
        ColourCase{"Red", 0x0000FF, 255, 0, 0, "#FF0000", "rgb(255, 0, 0)"},
        ColourCase{"Green", 0x00FF00, 0, 255, 0, "#00FF00", "rgb(0, 255, 0)"},
        ColourCase{"Blue", 0xFF0000, 0, 0, 255, "#0000FF", "rgb(0, 0, 255)"},
        ColourCase{"ThreeChannels", 0x030201, 1, 2, 3, "#010203", "rgb(1, 2, 3)"},
        ColourCase{"TwoDigitNumbers", 0x0A6309, 9, 99, 10, "#09630A", "rgb(9, 99, 10)"},
        ColourCase{"HexLetters", 0xABCDEF, 0xEF, 0xCD, 0xAB, "#EFCDAB", "rgb(239, 205, 171)"},
        // An unreadable pixel's channels are all bits set.
        ColourCase{"Unreadable", CLR_INVALID, 255, 255, 255, "#FFFFFF", "rgb(255, 255, 255)"}),
    [](const testing::TestParamInfo<ColourCase> &info) { return std::string(info.param.name); });

// The low and the third byte swap; the second and the top stay.
TEST(Colour, SwapRedBlueKeepsGreenAndTheTopByte)
{
    EXPECT_EQ(SwapRedBlue(0x11223344u), 0x11443322u);
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0xA1B2C3D4u)), 0xA1B2C3D4u);
    EXPECT_EQ(SwapRedBlue(0x00FF00u), 0x00FF00u);
}

TEST(Colour, WrappingDifference)
{
    EXPECT_EQ(WrappingDifference(10, 3), 7);
    EXPECT_EQ(WrappingDifference(3, 10), -7);
    EXPECT_EQ(WrappingDifference(INT_MAX, INT_MIN), -1);
    EXPECT_EQ(WrappingDifference(INT_MIN, 1), INT_MAX);
}

}  // namespace
