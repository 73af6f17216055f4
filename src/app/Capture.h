#pragma once
// The arithmetic of a capture tick and of the pixel readout, apart from any
// widget.

#include <QPoint>
#include <QString>

#include <cstdint>

// The screen area one tick captures for a picture of W × H at factor F:
// w = W div F, h = H div F, and the origin left of and above the pointer P by
// w div 2 and h div 2, so the pointer's pixel lies at (w div 2, h div 2).
struct TCaptureGeometry {
    int32_t w = 0;
    int32_t h = 0;
    QPoint origin;
};

TCaptureGeometry CaptureGeometry(int32_t W, int32_t H, int32_t F, QPoint P);

// The status text for the pixel colour `c` (0x00BBGGRR, or all bits set when
// the pixel could not be read) at the screen point P:
// " r:%2.2X, g:%2.2X, b:%2.2X; x=%u, y=%u;", and " Dx=%d; Dy=%d;" behind it
// while the reference point is set (not (0, 0)). Coordinates print as unsigned
// 32-bit numbers, distances as signed ones.
QString FormatPixelInfo(uint32_t c, QPoint P, QPoint refPoint);
