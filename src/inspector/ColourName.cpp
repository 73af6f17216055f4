// A colour's nearest named colour and its description in plain words.

#include "ColourName.h"

#include "InspectorLogic.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr uint32_t Css(uint32_t rrggbb) { return ColourOf(rrggbb >> 16, rrggbb >> 8, rrggbb); }

// CSS Color Module Level 4, "Named Colors", in its order (alphabetical):
// every keyword with its sRGB value.
constexpr TNamedColour Named[] = {
    {"aliceblue", Css(0xF0F8FF)},
    {"antiquewhite", Css(0xFAEBD7)},
    {"aqua", Css(0x00FFFF)},
    {"aquamarine", Css(0x7FFFD4)},
    {"azure", Css(0xF0FFFF)},
    {"beige", Css(0xF5F5DC)},
    {"bisque", Css(0xFFE4C4)},
    {"black", Css(0x000000)},
    {"blanchedalmond", Css(0xFFEBCD)},
    {"blue", Css(0x0000FF)},
    {"blueviolet", Css(0x8A2BE2)},
    {"brown", Css(0xA52A2A)},
    {"burlywood", Css(0xDEB887)},
    {"cadetblue", Css(0x5F9EA0)},
    {"chartreuse", Css(0x7FFF00)},
    {"chocolate", Css(0xD2691E)},
    {"coral", Css(0xFF7F50)},
    {"cornflowerblue", Css(0x6495ED)},
    {"cornsilk", Css(0xFFF8DC)},
    {"crimson", Css(0xDC143C)},
    {"cyan", Css(0x00FFFF)},
    {"darkblue", Css(0x00008B)},
    {"darkcyan", Css(0x008B8B)},
    {"darkgoldenrod", Css(0xB8860B)},
    {"darkgray", Css(0xA9A9A9)},
    {"darkgreen", Css(0x006400)},
    {"darkgrey", Css(0xA9A9A9)},
    {"darkkhaki", Css(0xBDB76B)},
    {"darkmagenta", Css(0x8B008B)},
    {"darkolivegreen", Css(0x556B2F)},
    {"darkorange", Css(0xFF8C00)},
    {"darkorchid", Css(0x9932CC)},
    {"darkred", Css(0x8B0000)},
    {"darksalmon", Css(0xE9967A)},
    {"darkseagreen", Css(0x8FBC8F)},
    {"darkslateblue", Css(0x483D8B)},
    {"darkslategray", Css(0x2F4F4F)},
    {"darkslategrey", Css(0x2F4F4F)},
    {"darkturquoise", Css(0x00CED1)},
    {"darkviolet", Css(0x9400D3)},
    {"deeppink", Css(0xFF1493)},
    {"deepskyblue", Css(0x00BFFF)},
    {"dimgray", Css(0x696969)},
    {"dimgrey", Css(0x696969)},
    {"dodgerblue", Css(0x1E90FF)},
    {"firebrick", Css(0xB22222)},
    {"floralwhite", Css(0xFFFAF0)},
    {"forestgreen", Css(0x228B22)},
    {"fuchsia", Css(0xFF00FF)},
    {"gainsboro", Css(0xDCDCDC)},
    {"ghostwhite", Css(0xF8F8FF)},
    {"gold", Css(0xFFD700)},
    {"goldenrod", Css(0xDAA520)},
    {"gray", Css(0x808080)},
    {"green", Css(0x008000)},
    {"greenyellow", Css(0xADFF2F)},
    {"grey", Css(0x808080)},
    {"honeydew", Css(0xF0FFF0)},
    {"hotpink", Css(0xFF69B4)},
    {"indianred", Css(0xCD5C5C)},
    {"indigo", Css(0x4B0082)},
    {"ivory", Css(0xFFFFF0)},
    {"khaki", Css(0xF0E68C)},
    {"lavender", Css(0xE6E6FA)},
    {"lavenderblush", Css(0xFFF0F5)},
    {"lawngreen", Css(0x7CFC00)},
    {"lemonchiffon", Css(0xFFFACD)},
    {"lightblue", Css(0xADD8E6)},
    {"lightcoral", Css(0xF08080)},
    {"lightcyan", Css(0xE0FFFF)},
    {"lightgoldenrodyellow", Css(0xFAFAD2)},
    {"lightgray", Css(0xD3D3D3)},
    {"lightgreen", Css(0x90EE90)},
    {"lightgrey", Css(0xD3D3D3)},
    {"lightpink", Css(0xFFB6C1)},
    {"lightsalmon", Css(0xFFA07A)},
    {"lightseagreen", Css(0x20B2AA)},
    {"lightskyblue", Css(0x87CEFA)},
    {"lightslategray", Css(0x778899)},
    {"lightslategrey", Css(0x778899)},
    {"lightsteelblue", Css(0xB0C4DE)},
    {"lightyellow", Css(0xFFFFE0)},
    {"lime", Css(0x00FF00)},
    {"limegreen", Css(0x32CD32)},
    {"linen", Css(0xFAF0E6)},
    {"magenta", Css(0xFF00FF)},
    {"maroon", Css(0x800000)},
    {"mediumaquamarine", Css(0x66CDAA)},
    {"mediumblue", Css(0x0000CD)},
    {"mediumorchid", Css(0xBA55D3)},
    {"mediumpurple", Css(0x9370DB)},
    {"mediumseagreen", Css(0x3CB371)},
    {"mediumslateblue", Css(0x7B68EE)},
    {"mediumspringgreen", Css(0x00FA9A)},
    {"mediumturquoise", Css(0x48D1CC)},
    {"mediumvioletred", Css(0xC71585)},
    {"midnightblue", Css(0x191970)},
    {"mintcream", Css(0xF5FFFA)},
    {"mistyrose", Css(0xFFE4E1)},
    {"moccasin", Css(0xFFE4B5)},
    {"navajowhite", Css(0xFFDEAD)},
    {"navy", Css(0x000080)},
    {"oldlace", Css(0xFDF5E6)},
    {"olive", Css(0x808000)},
    {"olivedrab", Css(0x6B8E23)},
    {"orange", Css(0xFFA500)},
    {"orangered", Css(0xFF4500)},
    {"orchid", Css(0xDA70D6)},
    {"palegoldenrod", Css(0xEEE8AA)},
    {"palegreen", Css(0x98FB98)},
    {"paleturquoise", Css(0xAFEEEE)},
    {"palevioletred", Css(0xDB7093)},
    {"papayawhip", Css(0xFFEFD5)},
    {"peachpuff", Css(0xFFDAB9)},
    {"peru", Css(0xCD853F)},
    {"pink", Css(0xFFC0CB)},
    {"plum", Css(0xDDA0DD)},
    {"powderblue", Css(0xB0E0E6)},
    {"purple", Css(0x800080)},
    {"rebeccapurple", Css(0x663399)},
    {"red", Css(0xFF0000)},
    {"rosybrown", Css(0xBC8F8F)},
    {"royalblue", Css(0x4169E1)},
    {"saddlebrown", Css(0x8B4513)},
    {"salmon", Css(0xFA8072)},
    {"sandybrown", Css(0xF4A460)},
    {"seagreen", Css(0x2E8B57)},
    {"seashell", Css(0xFFF5EE)},
    {"sienna", Css(0xA0522D)},
    {"silver", Css(0xC0C0C0)},
    {"skyblue", Css(0x87CEEB)},
    {"slateblue", Css(0x6A5ACD)},
    {"slategray", Css(0x708090)},
    {"slategrey", Css(0x708090)},
    {"snow", Css(0xFFFAFA)},
    {"springgreen", Css(0x00FF7F)},
    {"steelblue", Css(0x4682B4)},
    {"tan", Css(0xD2B48C)},
    {"teal", Css(0x008080)},
    {"thistle", Css(0xD8BFD8)},
    {"tomato", Css(0xFF6347)},
    {"turquoise", Css(0x40E0D0)},
    {"violet", Css(0xEE82EE)},
    {"wheat", Css(0xF5DEB3)},
    {"white", Css(0xFFFFFF)},
    {"whitesmoke", Css(0xF5F5F5)},
    {"yellow", Css(0xFFFF00)},
    {"yellowgreen", Css(0x9ACD32)},
};
static_assert(std::size(Named) == 148);

struct TOklab {
    double L = 0, a = 0, b = 0;
};

// OKLab from ColourOklch: the exact sRGB curve, CSS Color 4's linear sRGB to
// XYZ and Ottosson's published XYZ to LMS and LMS to OKLab matrices, so the
// words agree with the Inspector's OKLCH row to the last digit.
TOklab Oklab(uint32_t colour)
{
    const TOklch p = ColourOklch(colour);
    const double h = p.h * std::numbers::pi / 180.0;
    return {p.L, p.C * std::cos(h), p.C * std::sin(h)};
}

const std::array<TOklab, std::size(Named)> &NamedOklab()
{
    static const auto table = [] {
        std::array<TOklab, std::size(Named)> t;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = Oklab(Named[i].colour);
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------
// The description's vocabulary and thresholds
//
// Words and bands follow the ISCC-NBS Method of Designating Colors (Kelly and
// Judd, NBS Circular 553, 1955; centroids Kelly 1958), a naming system built
// on the Munsell system's perceptually spaced samples and meant for plain
// words: its hue names and its lightness / saturation modifiers, fewer of
// them. Thresholds are the ISCC-NBS block edges carried into OKLCH:
// - lightness: the neutral blocks' edges at Munsell value 2.5, 4.5, 6.5 and
//   8.5 (black, dark grey, medium grey, light grey, white), turned into
//   luminance Y by ASTM D1535's value polynomial and into OKLab L = cbrt(Y)
//   (exact for a neutral grey). Chromatic colours take the same bands.
// - chroma: between the OKLCH chroma of the sRGB centroids (Centore 2016)
//   of neighbouring ISCC-NBS modifier blocks, over the hues: pinkish grey
//   0.022 | greyish pink 0.037; greyish 0.04-0.06 | moderate 0.06-0.10;
//   Kelly's strong colours 0.11-0.15 | his vivid ones 0.17-0.20.
// - hue families: centred on the mean OKLCH hue of well-known colours of
//   each (the ISCC-NBS centroid colours of Kelly's 1965 set of maximum
//   contrast and the CSS keyword of that name), with the edges halfway
//   between neighbouring centres. Brown, olive and pink are, as in ISCC-NBS,
//   the dark oranges, the dark yellows and yellow-greens, and the light reds
//   and purplish reds.
// ---------------------------------------------------------------------------

constexpr double VeryDarkBelow = 0.3557;  // Munsell value 2.5
constexpr double DarkBelow = 0.5336;      // value 4.5
constexpr double LightFrom = 0.7067;      // value 6.5
constexpr double WhiteFrom = 0.8737;      // value 8.5
// Brown and olive lie below value 5.5, pink above it in the purplish reds
// (and above value 6.5 among the reds).
constexpr double BrownBelow = 0.6212;

constexpr double GreyBelow = 0.03;
constexpr double GreyishBelow = 0.06;
constexpr double ModerateBelow = 0.10;
constexpr double StrongBelow = 0.16;

enum class THue { Red, Orange, Yellow, YellowGreen, Green, Cyan, Blue, Violet, Purple, Pink };

struct THueFamily {
    THue hue;
    const char *word;
    uint32_t known[2];  // 0xRRGGBB
};
// Kelly's ISCC-NBS centroids: 11 vivid red BE0032, 48 vivid orange F38400,
// 82 vivid yellow F3C300, 115 vivid yellow green 8DB600, 139 vivid green
// 008856, 178 strong blue 0067A5, 207 strong violet 604E97, 218 strong
// purple 875692, 255 strong purplish red B3446C, 247 strong purplish pink
// E68FAC. The set has no blue-green: cyan takes CSS's cyan and teal (one
// hue); violet takes CSS's blueviolet, as CSS's violet is a light magenta.
const THueFamily HueFamilies[] = {
    {THue::Red, "red", {0xBE0032, 0xFF0000}},
    {THue::Orange, "orange", {0xF38400, 0xFFA500}},
    {THue::Yellow, "yellow", {0xF3C300, 0xFFFF00}},
    {THue::YellowGreen, "yellow-green", {0x8DB600, 0x9ACD32}},
    {THue::Green, "green", {0x008856, 0x008000}},
    {THue::Cyan, "cyan", {0x00FFFF, 0x008080}},
    {THue::Blue, "blue", {0x0067A5, 0x0000FF}},
    {THue::Violet, "violet", {0x604E97, 0x8A2BE2}},
    {THue::Purple, "purple", {0x875692, 0x800080}},
    {THue::Pink, "pink", {0xB3446C, 0xE68FAC}},
};

double Wrapped(double degrees) { return degrees - 360.0 * std::floor(degrees / 360.0); }

// Each family's centre: the circular mean of its known colours' hues.
const std::array<double, std::size(HueFamilies)> &HueCentres()
{
    static const auto centres = [] {
        std::array<double, std::size(HueFamilies)> c{};
        for (size_t i = 0; i < c.size(); ++i) {
            double x = 0, y = 0;
            for (uint32_t rgb : HueFamilies[i].known) {
                const double h = ColourOklch(Css(rgb)).h * std::numbers::pi / 180.0;
                x += std::cos(h);
                y += std::sin(h);
            }
            c[i] = Wrapped(std::atan2(y, x) * 180.0 / std::numbers::pi);
        }
        return c;
    }();
    return centres;
}

// The family whose centre is nearest round the hue circle: the edges lie
// halfway between neighbouring centres.
const THueFamily &HueFamily(double hue)
{
    const auto &centres = HueCentres();
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < centres.size(); ++i) {
        const double d = std::abs(Wrapped(hue - centres[i] + 180.0) - 180.0);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return HueFamilies[best];
}

QString GreyWord(double L)
{
    if (L < VeryDarkBelow)
        return QStringLiteral("black");
    if (L < DarkBelow)
        return QStringLiteral("dark grey");
    if (L < LightFrom)
        return QStringLiteral("grey");
    if (L < WhiteFrom)
        return QStringLiteral("light grey");
    return QStringLiteral("white");
}

// ISCC-NBS's modifiers, by lightness band (very dark, dark, medium, light)
// and chroma band (greyish, moderate, strong, vivid); fewer words: "deep"
// for all dark strong colours, "bright" for ISCC-NBS's "brilliant", vivid
// colours "vivid" at any lightness above very dark.
constexpr const char *Modifiers[4][4] = {
    {"blackish", "very dark", "deep", "deep"},
    {"dark greyish", "dark", "deep", "vivid"},
    {"greyish", "", "strong", "vivid"},
    {"pale", "light", "bright", "vivid"},
};

QString Description(const TOklch &p)
{
    if (p.C < GreyBelow)
        return GreyWord(p.L);
    const int lightness = p.L < VeryDarkBelow ? 0 : p.L < DarkBelow ? 1 : p.L < LightFrom ? 2 : 3;
    const int chroma = p.C < GreyishBelow ? 0 : p.C < ModerateBelow ? 1 : p.C < StrongBelow ? 2 : 3;
    const THueFamily &family = HueFamily(p.h);
    QString word = QLatin1String(family.word);
    switch (family.hue) {
    case THue::Orange:
        if (p.L < BrownBelow)
            word = QStringLiteral("brown");
        break;
    case THue::Yellow:
    case THue::YellowGreen:
        if (p.L < BrownBelow)
            word = QStringLiteral("olive");
        break;
    case THue::Red:
        if (p.L >= LightFrom)
            word = QStringLiteral("pink");
        break;
    case THue::Pink:
        if (p.L < BrownBelow)
            word = QStringLiteral("red");
        break;
    default:
        break;
    }
    const QLatin1String modifier(Modifiers[lightness][chroma]);
    return modifier.isEmpty() ? word : modifier + QLatin1Char(' ') + word;
}

}  // namespace

std::span<const TNamedColour> NamedColours() { return Named; }

TColourName NameColour(uint32_t colour)
{
    if (colour == CLR_INVALID)
        return {};
    colour &= 0xFFFFFFu;
    const TOklab c = Oklab(colour);
    const auto &table = NamedOklab();
    // Strictly nearer only: of names sharing a value the first is kept.
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < table.size(); ++i) {
        const double d = std::hypot(c.L - table[i].L, c.a - table[i].a, c.b - table[i].b);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    TColourName name;
    name.name = QLatin1String(Named[best].name);
    name.exact = Named[best].colour == colour;
    name.description = Description(ColourOklch(colour));
    return name;
}

QString ColourNameText(uint32_t colour)
{
    const TColourName name = NameColour(colour);
    if (name.name.isEmpty())
        return {};
    return name.exact ? QStringLiteral("%1 (%2)").arg(name.description, name.name)
                      : QStringLiteral("%1 (near %2)").arg(name.description, name.name);
}
