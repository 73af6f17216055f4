#pragma once
// Pixel replication, the copy behind ScreenDC::StretchBlt, in two
// implementations with the same contract (StretchFromView in ScreenDC.h):
// the plain reference, one pixel at a time as the contract reads, and the fast
// one the program runs, which the tests check against it byte for byte.

#include "ScreenDC.h"

namespace platform {

// Every pixel of `dest` on its own: source column src.x() + x * src.width() /
// dest.width(), source row likewise, read from `view` when it holds that
// pixel, black otherwise.
void StretchFromViewRef(const PixelView &view, const QRect &src, QImage &dest);

// Each destination column's source worked out once a call and each source row
// once: with the whole row on the screen, a whole factor (1 included) stores
// the row in SSE2 blocks; a row of the same source row as the one before is a
// copy of that one.
void StretchFromViewFast(const PixelView &view, const QRect &src, QImage &dest);

}  // namespace platform
