#pragma once
// What the view draws over the picture besides the screen's pixels: the
// pixel grid, the mark round the pixel the status line reads and the
// crosshair through it. Pure: rectangles of picture device pixels, worked
// out from the captured area and the picture's size the way the tick makes
// the picture (pixel replication, or the resampler with Smooth).

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

namespace view {

struct TViewOptions {
    bool grid = false, mark = false, crosshair = false;
    bool operator==(const TViewOptions &) const = default;
};

// Rectangles of picture device pixels, each within the picture and none
// empty. `grid`: one-pixel lines to be drawn with GridShade, pixel by
// pixel. `shade` and `lines` as TImage::TMarks takes them: the shaded rim
// (each pixel shaded once however many rectangles cover it), then the
// bright lines over it. Drawn in that order, grid first.
struct TViewMarks {
    std::vector<QRect> grid;
    std::vector<QRect> shade;
    std::vector<QRect> lines;
    bool operator==(const TViewMarks &) const = default;
};

// `area` is the captured screen area (origin, w, h), `picture` the
// picture's size in device pixels, `factor` the magnification, `smooth`
// whether the picture was resampled, `pixel` the screen pixel the status
// line reads (device pixels).
//
// The pixel's block is the picture pixels that show `pixel` (ShownBy, or
// SmoothShownBy with smooth; PictureMap.h). No rectangle ever covers it.
// - grid (GridPossible only): a line on the first column of every block
//   but the leftmost and on the first row of every block but the top one,
//   the whole picture across, except through the pixel's block.
// - mark (factor 4 and up, `pixel` in `area`): a bright one-pixel outline
//   round the block, just outside it, on a one-pixel shaded rim outside
//   that (the shade also lies under the outline).
// - crosshair (`pixel` in `area`): a bright one-pixel line along the
//   block's middle row and one down its middle column, the whole picture
//   across, each on a shaded rim one pixel wide either side, leaving the
//   block clear, and with the mark on, the mark too.
// A smooth picture of a source or picture under 2 pixels wide or high is
// white (the resampler refuses it): it has no marks.
TViewMarks ViewMarks(const TViewOptions &options, QRect area, QSize picture, int factor,
                     bool smooth, QPoint pixel);

// Whether the grid can be drawn: pixel blocks (not smooth) at least 8
// device pixels wide. Replication makes blocks at least `factor` wide.
constexpr bool GridPossible(int factor, bool smooth) { return !smooth && factor >= 8; }

// The mark's smallest factor: below it the outline would cover more of the
// neighbouring blocks than the block shows.
inline constexpr int MarkFactor = 4;

// A grid line's pixel from the pixel it covers, 0xffRRGGBB in and out (the
// alpha byte read is ignored): light pixels (Rec. 709 luma, in 256ths, at
// least half) have each channel halved, dark ones each channel moved half
// way to 255. Either way the luma moves by at least a quarter of its range,
// so the line shows on black, white and mid-grey alike.
constexpr uint32_t GridShade(uint32_t c)
{
    const uint32_t r = c >> 16 & 0xFFu, g = c >> 8 & 0xFFu, b = c & 0xFFu;
    const uint32_t luma = (54 * r + 183 * g + 19 * b) >> 8;  // 0.2126, 0.7152, 0.0722
    const uint32_t rgb =
        luma >= 128 ? (c >> 1 & 0x7F7F7Fu) : (c & 0xFFFFFFu) + (~c >> 1 & 0x7F7F7Fu);
    return 0xFF000000u | rgb;
}

}  // namespace view
