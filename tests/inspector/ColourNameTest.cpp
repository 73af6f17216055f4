// A colour in words: the nearest CSS named colour and the description.
// The named colours' values are checked against Qt's own table of the same
// keywords; the words are worked out from the thresholds in ColourName.cpp
// (OKLCH values computed apart from this code).

#include "ColourName.h"
#include "InspectorLogic.h"

#include <QColor>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

uint32_t Hex(uint32_t rrggbb) { return ColourOf(rrggbb >> 16, rrggbb >> 8, rrggbb); }

struct NameCase {
    const char *label;
    uint32_t rrggbb;
    const char *name;
    bool exact;
    const char *description;
};

std::ostream &operator<<(std::ostream &out, const NameCase &c) { return out << c.label; }

class ColourNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ColourNameTest, NamesAndDescribes)
{
    const NameCase &c = GetParam();
    const TColourName got = NameColour(Hex(c.rrggbb));
    EXPECT_EQ(got.name.toStdString(), c.name);
    EXPECT_EQ(got.exact, c.exact);
    EXPECT_EQ(got.description.toStdString(), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ColourNameTest,
    testing::Values(
        // The primaries and secondaries; shared values give the first name.
        NameCase{"Red", 0xFF0000, "red", true, "vivid red"},
        NameCase{"Lime", 0x00FF00, "lime", true, "vivid green"},
        NameCase{"Blue", 0x0000FF, "blue", true, "vivid blue"},
        NameCase{"Yellow", 0xFFFF00, "yellow", true, "vivid yellow"},
        NameCase{"CyanIsAqua", 0x00FFFF, "aqua", true, "bright cyan"},
        NameCase{"MagentaIsFuchsia", 0xFF00FF, "fuchsia", true, "vivid purple"},
        // Greys by lightness alone, the "gray" spelling for the name.
        NameCase{"Black", 0x000000, "black", true, "black"},
        NameCase{"White", 0xFFFFFF, "white", true, "white"},
        NameCase{"Gray", 0x808080, "gray", true, "grey"},
        NameCase{"DimGray", 0x696969, "dimgray", true, "dark grey"},
        NameCase{"DarkGrayIsLighterThanGray", 0xA9A9A9, "darkgray", true, "light grey"},
        NameCase{"Silver", 0xC0C0C0, "silver", true, "light grey"},
        NameCase{"LightGray", 0xD3D3D3, "lightgray", true, "light grey"},
        NameCase{"Gainsboro", 0xDCDCDC, "gainsboro", true, "white"},
        NameCase{"NearLightGray", 0xD0D0D0, "lightgray", false, "light grey"},
        NameCase{"Charcoal", 0x333333, "darkslategray", false, "black"},
        NameCase{"DarkGreyNearDarkSlateGray", 0x404040, "darkslategray", false, "dark grey"},
        // A faint tint is still a grey; a little more is a greyish colour.
        NameCase{"FaintBlueIsGrey", 0xAEC6CF, "lightsteelblue", false, "light grey"},
        NameCase{"SlateGray", 0x708090, "slategray", true, "greyish blue"},
        NameCase{"DarkSlateGray", 0x2F4F4F, "darkslategray", true, "dark greyish cyan"},
        NameCase{"Lavender", 0xE6E6FA, "lavender", true, "white"},
        // Browns: the dark oranges.
        NameCase{"SaddleBrown", 0x8B4513, "saddlebrown", true, "deep brown"},
        NameCase{"Sienna", 0xA0522D, "sienna", true, "deep brown"},
        NameCase{"DarkBrown", 0x654321, "saddlebrown", false, "dark brown"},
        NameCase{"DarkerBrown", 0x704214, "saddlebrown", false, "dark brown"},
        NameCase{"Copper", 0xB87333, "chocolate", false, "strong brown"},
        NameCase{"Ochre", 0xCC7722, "chocolate", false, "strong orange"},
        NameCase{"SandyBrownIsLight", 0xF4A460, "sandybrown", true, "bright orange"},
        // CSS's brown is a dark red; olive the dark yellow.
        NameCase{"CssBrown", 0xA52A2A, "brown", true, "deep red"},
        NameCase{"Maroon", 0x800000, "maroon", true, "deep red"},
        NameCase{"Olive", 0x808000, "olive", true, "strong olive"},
        NameCase{"DarkOliveGreen", 0x556B2F, "darkolivegreen", true, "dark olive"},
        // Pastel tones: light and greyish ones are pale.
        NameCase{"Pink", 0xFFC0CB, "pink", true, "light pink"},
        NameCase{"PastelPink", 0xFFD1DC, "pink", false, "pale pink"},
        NameCase{"MistyRose", 0xFFE4E1, "mistyrose", true, "pale pink"},
        NameCase{"LemonChiffon", 0xFFFACD, "lemonchiffon", true, "pale yellow"},
        NameCase{"Beige", 0xF5F5DC, "beige", true, "pale yellow"},
        NameCase{"PowderBlue", 0xB0E0E6, "powderblue", true, "pale cyan"},
        NameCase{"PastelGreen", 0xC1E1C1, "powderblue", false, "pale green"},
        NameCase{"PastelYellow", 0xFDFD96, "khaki", false, "bright yellow"},
        NameCase{"PaleGreenIsVivid", 0x98FB98, "palegreen", true, "vivid green"},
        // Dark tones.
        NameCase{"Navy", 0x000080, "navy", true, "deep blue"},
        NameCase{"MidnightBlue", 0x191970, "midnightblue", true, "deep blue"},
        NameCase{"Indigo", 0x4B0082, "indigo", true, "deep violet"},
        NameCase{"DarkGreen", 0x006400, "darkgreen", true, "deep green"},
        NameCase{"SteelDark", 0x336699, "steelblue", false, "dark blue"},
        NameCase{"VeryDarkBlue", 0x1E3A5F, "darkslategray", false, "very dark blue"},
        NameCase{"DarkGreyishBrown", 0x5C4033, "darkslategray", false, "dark greyish brown"},
        // The hue families' edges: reds and purplish reds, light ones pink.
        NameCase{"Crimson", 0xDC143C, "crimson", true, "vivid red"},
        NameCase{"MediumVioletRed", 0xC71585, "mediumvioletred", true, "vivid red"},
        NameCase{"DeepPink", 0xFF1493, "deeppink", true, "vivid pink"},
        NameCase{"PaleVioletRed", 0xDB7093, "palevioletred", true, "strong pink"},
        NameCase{"Orange", 0xFFA500, "orange", true, "vivid orange"},
        NameCase{"Gold", 0xFFD700, "gold", true, "vivid yellow"},
        NameCase{"YellowGreen", 0x9ACD32, "yellowgreen", true, "vivid yellow-green"},
        NameCase{"Teal", 0x008080, "teal", true, "cyan"},
        NameCase{"SkyBlueIsBlue", 0x87CEEB, "skyblue", true, "light blue"},
        NameCase{"BlueViolet", 0x8A2BE2, "blueviolet", true, "vivid violet"},
        NameCase{"Purple", 0x800080, "purple", true, "vivid purple"},
        // Near misses name the nearest.
        NameCase{"AlmostRed", 0xFE0000, "red", false, "vivid red"},
        NameCase{"RedWithATrace", 0xFF0101, "red", false, "vivid red"},
        NameCase{"AlmostOrange", 0xFFA600, "orange", false, "vivid orange"},
        NameCase{"AlmostGray", 0x7F7F7F, "gray", false, "grey"},
        NameCase{"AlmostLightGray", 0xD3D3D4, "lightgray", false, "light grey"},
        NameCase{"AlmostWhiteSmoke", 0xF0F0F0, "whitesmoke", false, "white"},
        NameCase{"PastelBlue", 0x84B6F4, "lightskyblue", false, "bright blue"}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

// The text of the Inspector's row.
TEST(ColourNameText, SaysNearUnlessExact)
{
    EXPECT_EQ(ColourNameText(Hex(0xD0D0D0)).toStdString(), "light grey (near lightgray)");
    EXPECT_EQ(ColourNameText(Hex(0xD3D3D3)).toStdString(), "light grey (lightgray)");
    EXPECT_EQ(ColourNameText(Hex(0xFF0000)).toStdString(), "vivid red (red)");
    EXPECT_EQ(ColourNameText(Hex(0x336699)).toStdString(), "dark blue (near steelblue)");
}

TEST(ColourNameText, UnreadPixelHasNone)
{
    EXPECT_EQ(NameColour(CLR_INVALID), TColourName{});
    EXPECT_TRUE(ColourNameText(CLR_INVALID).isEmpty());
}

TEST(ColourName, IgnoresTheTopByte)
{
    EXPECT_EQ(NameColour(0xAB000000u | Hex(0x336699)), NameColour(Hex(0x336699)));
    EXPECT_TRUE(NameColour(0x01000000u | Hex(0xFF0000)).exact);
}

// ---------------------------------------------------------------------------
// The named colours
// ---------------------------------------------------------------------------

// The 148 keywords of CSS Color 4, in order, each with the value Qt's table
// of the same keywords gives (Qt 6.4's lacks rebeccapurple: #663399).
TEST(NamedColours, AreCssColour4sKeywords)
{
    const auto named = NamedColours();
    ASSERT_EQ(named.size(), 148u);
    std::set<std::string> names;
    for (size_t i = 0; i < named.size(); ++i) {
        const std::string name = named[i].name;
        SCOPED_TRACE(name);
        if (i > 0) {
            EXPECT_LT(std::string(named[i - 1].name), name);
        }
        names.insert(name);
        const QColor qt = QColor::fromString(QLatin1String(named[i].name));
        const uint32_t value = name == "rebeccapurple" && !qt.isValid()
                                   ? Hex(0x663399)
                                   : ColourOf(qt.red(), qt.green(), qt.blue());
        EXPECT_EQ(named[i].colour, value);
    }
    for (const QString &name : QColor::colorNames()) {
        if (name != QLatin1String("transparent")) {
            EXPECT_TRUE(names.count(name.toStdString())) << name.toStdString();
        }
    }
}

// Every named colour names itself, exactly; of names sharing a value, the
// first in order (aqua, fuchsia, the "gray" spellings).
TEST(NamedColours, EachNamesItself)
{
    std::map<uint32_t, std::string> first;
    for (const TNamedColour &c : NamedColours())
        first.emplace(c.colour, c.name);
    for (const TNamedColour &c : NamedColours()) {
        SCOPED_TRACE(c.name);
        const TColourName got = NameColour(c.colour);
        EXPECT_EQ(got.name.toStdString(), first.at(c.colour));
        EXPECT_TRUE(got.exact);
        EXPECT_FALSE(got.description.isEmpty());
    }
    EXPECT_EQ(NameColour(Hex(0x00FFFF)).name.toStdString(), "aqua");
    EXPECT_EQ(NameColour(Hex(0xFF00FF)).name.toStdString(), "fuchsia");
    EXPECT_EQ(NameColour(Hex(0x778899)).name.toStdString(), "lightslategray");
}

// A colour one step off a named one is no exact match.
TEST(NamedColours, OneStepOffIsNear)
{
    for (const TNamedColour &c : NamedColours()) {
        const uint32_t off = c.colour ^ 0x000001u;  // red's lowest bit
        SCOPED_TRACE(c.name);
        const TColourName got = NameColour(off);
        EXPECT_FALSE(got.exact);
        EXPECT_TRUE(ColourNameText(off).contains(QLatin1String("(near ")));
    }
}

// ---------------------------------------------------------------------------
// Greys
// ---------------------------------------------------------------------------

struct GreyCase {
    const char *label;
    unsigned first;  // the first grey level with the word
    const char *word;
};

std::ostream &operator<<(std::ostream &out, const GreyCase &c) { return out << c.label; }

class GreyWordTest : public testing::TestWithParam<GreyCase> {};

// The neutral blocks' edges at Munsell value 2.5, 4.5, 6.5 and 8.5: the
// grey levels whose OKLab L first reaches them.
TEST_P(GreyWordTest, StartsAtItsEdge)
{
    const GreyCase &c = GetParam();
    const auto grey = [](unsigned v) { return ColourOf(v, v, v); };
    EXPECT_EQ(NameColour(grey(c.first)).description.toStdString(), c.word);
    if (c.first > 0) {
        EXPECT_NE(NameColour(grey(c.first - 1)).description.toStdString(), c.word);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, GreyWordTest,
    testing::Values(GreyCase{"Black", 0x00, "black"}, GreyCase{"DarkGrey", 0x3C, "dark grey"},
                    GreyCase{"Grey", 0x6D, "grey"}, GreyCase{"LightGrey", 0xA1, "light grey"},
                    GreyCase{"White", 0xD6, "white"}),
    [](const testing::TestParamInfo<GreyCase> &info) { return std::string(info.param.label); });

// Along the grey ramp the words only ever go lighter.
TEST(GreyWords, RiseWithTheLevel)
{
    const std::vector<std::string> order{"black", "dark grey", "grey", "light grey", "white"};
    size_t at = 0;
    for (unsigned v = 0; v < 256; ++v) {
        const std::string word = NameColour(ColourOf(v, v, v)).description.toStdString();
        while (at < order.size() && order[at] != word)
            ++at;
        ASSERT_LT(at, order.size()) << "level " << v << ": " << word;
    }
    EXPECT_EQ(at, order.size() - 1);
}

}  // namespace
