#include "Reading.h"

namespace {

unsigned Red(uint32_t c) { return c & 0xFF; }
unsigned Green(uint32_t c) { return (c >> 8) & 0xFF; }
unsigned Blue(uint32_t c) { return (c >> 16) & 0xFF; }

// a - b in 32-bit two's complement, as the status line computes distances.
int32_t Difference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

QString ColourHex(uint32_t colour)
{
    return QString::asprintf("#%02X%02X%02X", Red(colour), Green(colour), Blue(colour));
}

QString ColourRgb(uint32_t colour)
{
    return QString::asprintf("rgb(%u, %u, %u)", Red(colour), Green(colour), Blue(colour));
}

QString PositionText(QPoint position)
{
    return QString::asprintf("%d, %d", position.x(), position.y());
}

QString DistanceText(QPoint position, QPoint refPoint)
{
    return QString::asprintf("%d, %d", Difference(position.x(), refPoint.x()),
                             Difference(position.y(), refPoint.y()));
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
        const QString distance = DistanceText(reading.position, reading.refPoint);
        entries.push_back({QStringLiteral("Copy distance %1").arg(distance), distance, {}});
    }
    if (readable)
        entries.push_back({QStringLiteral("Copy whole line"), StatusLineText(statusText),
                           QStringLiteral("Ctrl+Shift+C")});
    return entries;
}

QString PictureFileName(bool captured, QPoint centre, int factor)
{
    if (!captured)
        return QStringLiteral("glimra.png");
    return QString::asprintf("glimra-%dx%d-x%d.png", centre.x(), centre.y(), factor);
}
