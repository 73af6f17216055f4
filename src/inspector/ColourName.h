#pragma once
// A colour in words: the nearest CSS named colour and a plain description
// ("dark greyish blue", "vivid red", "light grey"). Needs Qt Core only.
//
// Colours are 0x00BBGGRR as the readout keeps them (red in the low byte).

#include <QString>

#include <cstdint>
#include <span>

struct TColourName {
    QString name;
    bool exact = false;
    QString description;
    bool operator==(const TColourName &) const = default;
};

// `name`: the nearest of the 148 CSS Color 4 named colours by Euclidean
// distance in OKLab, `exact` when the colour is that named colour's value.
// Where names share a value (aqua and cyan, fuchsia and magenta, the "gray"
// and "grey" spellings) the one first in CSS Color 4's alphabetical
// order is given: aqua, fuchsia and the "gray" spellings.
// `description`: words from the colour's OKLCH lightness, chroma and hue
// (ColourName.cpp's tables say which and why).
// A colour that could not be read (CLR_INVALID) gets all fields empty.
TColourName NameColour(uint32_t colour);

// The Inspector row's text: "<description> (<name>)" when exact,
// "<description> (near <name>)" otherwise, e.g. "light grey (near
// lightgray)"; empty for CLR_INVALID.
QString ColourNameText(uint32_t colour);

// The named colours in CSS Color 4's order, values as 0x00BBGGRR.
struct TNamedColour {
    const char *name;
    uint32_t colour;
};
std::span<const TNamedColour> NamedColours();
