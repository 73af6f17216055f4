#pragma once
// Where the picture shows a screen pixel: the picture pixels along one axis
// that show a run of the captured screen pixels, for the two ways a tick
// makes the picture.

#include <utility>

namespace view {

// Pixel replication (ScreenDC::StretchBlt): where `size` screen pixels from
// `start` fill `picture` pixels, picture pixel d shows screen pixel
// start + floor(d * size / picture), so screen pixel i is shown from
// ceil((i - start) * picture / size) on. Returns the picture pixels
// [first, end) showing screen pixels [from, to]; indices outside the
// screen run are clamped to its ends. Needs size > 0.
std::pair<int, int> ShownBy(int from, int to, int start, int size, int picture);

// The resampler (StretchPixels32), corner-aligned: picture pixel d is
// centred on source position d * (size - 1) / (picture - 1), and is a blend
// of the two source pixels about it; it is taken to show the nearer one
// (the later at a tie, half of each). Returns the picture pixels
// [first, end) that show screen pixels [from, to] so, clamped as ShownBy.
// At size == picture it is ShownBy's identity. Needs size >= 2 and
// picture >= 2, as the resampler does.
std::pair<int, int> SmoothShownBy(int from, int to, int start, int size, int picture);

}  // namespace view
