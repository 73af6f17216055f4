#pragma once
// The reading of the status line in the forms a user pastes elsewhere, apart
// from any widget or clipboard.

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

    bool HasDistance() const { return refPoint.x() != 0 || refPoint.y() != 0; }
};

// "#RRGGBB" in upper-case hexadecimal, as the status line's digits.
QString ColourHex(uint32_t colour);
// "rgb(r, g, b)" in decimal, as style sheets take it.
QString ColourRgb(uint32_t colour);
// "x, y" as signed decimal numbers (the status line prints them unsigned).
QString PositionText(QPoint position);
// "dx, dy": the position minus the reference point, signed, wrapping in 32
// bits exactly as the status line's distance part.
QString DistanceText(QPoint position, QPoint refPoint);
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

// The name a saved picture is offered under: "glimra-X"x"Y-xF.png" with the
// pointer position the picture is centred on and the factor, for instance
// "glimra-900x476-x8.png"; "glimra.png" for a picture never captured.
QString PictureFileName(bool captured, QPoint centre, int factor);
