#pragma once
// Reads back the palette files the Inspector writes, for the tests.

#include "Colour.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The colours of a GIMP palette file's text, in order; none when the text
// is no palette (no header, or a colour line that does not parse).
inline std::optional<std::vector<uint32_t>> ParseGimpPalette(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("GIMP Palette"))
        return std::nullopt;
    std::vector<uint32_t> colours;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1String("Name:")) || line.startsWith(QLatin1String("Columns:")))
            continue;
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 3)
            return std::nullopt;
        unsigned channel[3];
        for (int c = 0; c < 3; ++c) {
            bool ok = false;
            channel[c] = fields.at(c).toUInt(&ok);
            if (!ok || channel[c] > 255)
                return std::nullopt;
        }
        colours.push_back(ColourOf(channel[0], channel[1], channel[2]));
    }
    return colours;
}
