// filter: two-pass bilinear (tent-kernel) resampling of 8-bit and 24-bit images.
#pragma once

#include <cstdint>

class QImage;

// TRect: a rectangle in pixel coordinates; Right and Bottom are exclusive.
#include "TRect.h"

// Resamples the rectangle Rect of Source into the whole of Dest, corner-aligned:
// the rectangle's first and last pixels land on Dest's first and last pixels.
//
// Format_BGR888 (three byte channels) and Format_Indexed8 (indices blended as
// numbers, colour table copied unchanged) are resampled; Dest keeps its width and
// height and takes Source's format (and colour table). Parts of Rect outside
// Source read as zero bytes.
//
// Returns true when every pixel of Dest was written, and also when Source has any
// other format (Dest then takes that format and no pixel is written). Returns false,
// and leaves Dest untouched in every respect, when Rect is narrower or lower than 2
// pixels or Source is a null image. Returns false with Dest's format (and colour
// table) already set but no pixel written when Dest is 1 pixel wide or high, whose
// scale factor of 0 would make the first centre 0 / 0. A Dest with no pixels (a null
// image) is left as it is and gives true. Memory exhaustion gives false. Nothing is
// thrown. Source and Dest may be the same object.
//
// The arithmetic is fixed to the bit (single precision, one rounding per step, ties
// to even); every kernel produces the same bytes.
bool StretchBitmap(const QImage &Source, QImage &Dest, const TRect &Rect) noexcept;
