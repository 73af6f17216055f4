// filter: two-pass bilinear (tent-kernel) resampling of 8-bit, 24-bit and 32-bit images.
#pragma once

#include <cstddef>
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

// Resamples the whole source picture into the whole destination picture,
// corner-aligned as StretchBitmap does, for 32-bit pixels in memory: bytes blue,
// green, red and a 4th one (Format_RGB32 on a little-endian machine). The source's 4th
// bytes are never read; every destination pixel's 4th byte is set to 0xFF. The colour
// bytes are the ones StretchBitmap gives for the same pixels in Format_BGR888.
//
// Row y of a picture starts at its pointer + y * stride; a stride is at least 4 bytes
// a pixel of the width. Large destinations (256 KiB or more) less than 3 times as
// high as the source are resampled on two threads where the machine runs two at once.
//
// Returns true when every pixel of the destination was written, and also for a
// destination 0 pixels wide or high (nothing is written). Returns false, and writes
// nothing, when the source is narrower or lower than 2 pixels, the destination 1
// pixel wide or high, a picture's pointer is null or its stride too small. Memory
// exhaustion gives false. Nothing is thrown. The pictures must not overlap.
bool StretchPixels32(const unsigned char *src, ptrdiff_t srcStride, int32_t srcW, int32_t srcH,
                     unsigned char *dst, ptrdiff_t dstStride, int32_t dstW, int32_t dstH) noexcept;
