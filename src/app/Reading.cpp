#include "Reading.h"

#include <cstdio>

QString ColourHex(uint32_t colour) { return QString::fromLatin1(ColourHexText(colour).data()); }

QString ColourRgb(uint32_t colour) { return QString::fromLatin1(ColourRgbText(colour).data()); }

QString PositionText(QPoint position)
{
    return QString::asprintf("%d, %d", position.x(), position.y());
}

QString DistanceCopyText(QPoint position, QPoint refPoint)
{
    return QString::asprintf("%d, %d", WrappingDifference(position.x(), refPoint.x()),
                             WrappingDifference(position.y(), refPoint.y()));
}

QString FormatPixelInfo(uint32_t c, QPoint P, QPoint refPoint)
{
    char text[128];
    int n = std::snprintf(text, sizeof text, " r:%2.2X, g:%2.2X, b:%2.2X; x=%u, y=%u;", RedOf(c),
                          GreenOf(c), BlueOf(c), uint32_t(P.x()), uint32_t(P.y()));
    if (HasRefPoint(refPoint))
        n += std::snprintf(text + n, sizeof text - size_t(n), " Dx=%d; Dy=%d;",
                           WrappingDifference(P.x(), refPoint.x()),
                           WrappingDifference(P.y(), refPoint.y()));
    return QString::fromLatin1(text, n);
}
QString StatusLineText(const QString &statusText)
{
    return statusText.startsWith(QLatin1Char(' ')) ? statusText.mid(1) : statusText;
}

std::vector<TCopyEntry> CopyEntries(const TReading &reading, const QString &statusText)
{
    std::vector<TCopyEntry> entries;
    if (!reading.valid)
        return entries;
    const bool readable = reading.colour != 0xFFFFFFFFu;
    const QString hex = ColourHex(reading.colour);
    const QString rgb = ColourRgb(reading.colour);
    const QString position = PositionText(reading.position);
    if (readable) {
        entries.push_back(
            {QStringLiteral("Copy colour %1").arg(hex), hex, QStringLiteral("Ctrl+C")});
        entries.push_back({QStringLiteral("Copy colour %1").arg(rgb), rgb, {}});
    }
    entries.push_back({QStringLiteral("Copy position %1").arg(position), position, {}});
    if (reading.HasDistance()) {
        const QString distance = DistanceCopyText(reading.position, reading.refPoint);
        entries.push_back({QStringLiteral("Copy distance %1").arg(distance), distance, {}});
    }
    if (readable)
        entries.push_back({QStringLiteral("Copy whole line"), StatusLineText(statusText),
                           QStringLiteral("Ctrl+Shift+C")});
    return entries;
}
