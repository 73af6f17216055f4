#pragma once
// The reading of the status line in the forms a user pastes elsewhere, apart
// from any widget or clipboard.

#include "Colour.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <vector>

// What one readout showed: the pixel colour (0x00BBGGRR, all bits set when
// the pixel could not be read), the screen point in device pixels and the
// reference point it was measured from ((0, 0) for none).
struct TReading {
    uint32_t colour = 0;
    QPoint position;
    QPoint refPoint;
    bool valid = false;  // false until the first readout

    bool HasDistance() const { return HasRefPoint(refPoint); }
};

// "#RRGGBB" in upper-case hexadecimal, as the status line's digits.
QString ColourHex(uint32_t colour);
// "rgb(r, g, b)" in decimal, as style sheets take it.
QString ColourRgb(uint32_t colour);
// "x, y" as signed decimal numbers (the status line prints them unsigned).
QString PositionText(QPoint position);
// "dx, dy": the position minus the reference point, signed, wrapping in 32
// bits exactly as the status line's distance part (the Inspector's distance
// row is DistanceRowText).
QString DistanceCopyText(QPoint position, QPoint refPoint);
// The status text for the pixel colour `c` (0x00BBGGRR, or CLR_INVALID when
// the pixel could not be read) at the screen point P:
// " r:%2.2X, g:%2.2X, b:%2.2X; x=%u, y=%u;", and " Dx=%d; Dy=%d;" behind it
// while the reference point is set (not (0, 0)). Coordinates print as unsigned
// 32-bit numbers, distances as signed ones.
QString FormatPixelInfo(uint32_t c, QPoint P, QPoint refPoint);

// The whole status text without its leading space.
QString StatusLineText(const QString &statusText);

// One entry of the status line's copy menu: what it says and what it copies.
struct TCopyEntry {
    QString caption;
    QString text;
    QString keys;  // the window's key for the same copy, if it has one
};

// The copy menu for a reading and the status text that shows it: colour as
// #RRGGBB and as rgb(), position, distance (only with a reference point) and
// the whole line. Empty before the first readout. A colour that could not
// be read (all bits set) has no colour entries and no whole line: FF, FF, FF
// is no colour to paste.
std::vector<TCopyEntry> CopyEntries(const TReading &reading, const QString &statusText);
