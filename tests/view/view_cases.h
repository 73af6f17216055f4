// Shared pieces of the colour transforms' tests: the views under test by name
// and colours written as #RRGGBB.
#pragma once

#include "ColourView.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace viewtest {

using view::TColours;
using view::TColourView;

inline const std::vector<TColours> &AllColours()
{
    static const std::vector<TColours> All = [] {
        std::vector<TColours> V;
        for (int c = 0; c < view::ColoursCount; ++c)
            V.push_back(TColours(c));
        return V;
    }();
    return All;
}

// A readable test name: "Deuteranomaly50", "InvertLightness".
inline std::string ViewName(const TColourView &v)
{
    std::string Name = view::ColoursCaption(v.colours).toStdString();
    std::string Out;
    bool Up = true;
    for (char c : Name) {
        if (c == ' ') {
            Up = true;
            continue;
        }
        Out += Up ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        Up = false;
    }
    if (view::HasSeverity(v.colours))
        Out += std::to_string(v.severity);
    return Out;
}

// Every entry once, the -anomaly ones at each severity the menus offer (10..90),
// at the published ends 0 and 100, and between two published steps (35, 95).
inline std::vector<TColourView> AllViews()
{
    std::vector<TColourView> Views;
    for (TColours c : AllColours()) {
        if (!view::HasSeverity(c)) {
            Views.push_back({c, 50});
            continue;
        }
        for (int s : {0, 10, 20, 30, 35, 40, 50, 60, 70, 80, 90, 95, 100})
            Views.push_back({c, s});
    }
    return Views;
}

// The models that simulate a colour vision (linear light), at the same severities.
inline std::vector<TColourView> VisionViews()
{
    std::vector<TColourView> Views;
    for (const TColourView &v : AllViews())
        if (v.colours != TColours::AsTheyAre && v.colours != TColours::InvertColours &&
            v.colours != TColours::InvertLightness && v.colours != TColours::MoreContrast)
            Views.push_back(v);
    return Views;
}

// 0x00BBGGRR from #RRGGBB and back.
constexpr uint32_t FromHex(uint32_t rrggbb)
{
    return (rrggbb >> 16 & 0xFF) | (rrggbb & 0xFF00) | (rrggbb & 0xFF) << 16;
}

inline std::string Hex(uint32_t bbggrr)
{
    char Text[8];
    std::snprintf(Text, sizeof Text, "#%02X%02X%02X", unsigned(bbggrr & 0xFF),
                  unsigned(bbggrr >> 8 & 0xFF), unsigned(bbggrr >> 16 & 0xFF));
    return Text;
}

}  // namespace viewtest

// Parameters print as their names on a failure.
namespace view {
inline void PrintTo(TColours c, std::ostream *os) { *os << viewtest::ViewName({c, 50}); }
inline void PrintTo(const TColourView &v, std::ostream *os) { *os << viewtest::ViewName(v); }
inline void PrintTo(TColourKernels k, std::ostream *os)
{
    *os << (k == TColourKernels::Avx2 ? "Avx2" : "Scalar");
}
}  // namespace view
