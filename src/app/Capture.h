#pragma once
// The arithmetic of a capture tick, apart from any widget (the readout's text
// is in Reading.h).

#include <QPoint>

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
