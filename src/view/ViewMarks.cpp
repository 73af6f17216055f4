// The grid, the mark and the crosshair as rectangles of picture pixels.

#include "ViewMarks.h"

#include "PictureMap.h"

namespace view {

namespace {

// `r` less `hole`, as up to four rectangles appended to `out`: the rows
// above and below the hole, and the pieces left and right of it between.
void AddWithout(std::vector<QRect> &out, const QRect &r, const QRect &hole)
{
    if (r.isEmpty())
        return;
    const QRect cut = r & hole;
    if (cut.isEmpty()) {
        out.push_back(r);
        return;
    }
    const QRect pieces[] = {
        QRect(QPoint(r.left(), r.top()), QPoint(r.right(), cut.top() - 1)),
        QRect(QPoint(r.left(), cut.bottom() + 1), QPoint(r.right(), r.bottom())),
        QRect(QPoint(r.left(), cut.top()), QPoint(cut.left() - 1, cut.bottom())),
        QRect(QPoint(cut.right() + 1, cut.top()), QPoint(r.right(), cut.bottom())),
    };
    for (const QRect &piece : pieces)
        if (!piece.isEmpty())
            out.push_back(piece);
}

// The four sides of the ring `width` pixels wide round `inner`, outside it.
void AddRing(std::vector<QRect> &out, const QRect &inner, int width, const QRect &bounds)
{
    const QRect outer = inner.adjusted(-width, -width, width, width);
    const QRect sides[] = {
        QRect(outer.left(), outer.top(), outer.width(), width),
        QRect(outer.left(), inner.bottom() + 1, outer.width(), width),
        QRect(outer.left(), inner.top(), width, inner.height()),
        QRect(inner.right() + 1, inner.top(), width, inner.height()),
    };
    for (const QRect &side : sides) {
        const QRect r = side & bounds;
        if (!r.isEmpty())
            out.push_back(r);
    }
}

}  // namespace

TViewMarks ViewMarks(const TViewOptions &options, QRect area, QSize picture, int factor,
                     bool smooth, QPoint pixel)
{
    TViewMarks marks;
    if (area.isEmpty() || picture.isEmpty())
        return marks;
    if (smooth &&
        (area.width() < 2 || area.height() < 2 || picture.width() < 2 || picture.height() < 2))
        return marks;
    const QRect bounds(QPoint(0, 0), picture);
    const auto shownX = [&](int from, int to) {
        return smooth ? SmoothShownBy(from, to, area.left(), area.width(), picture.width())
                      : ShownBy(from, to, area.left(), area.width(), picture.width());
    };
    const auto shownY = [&](int from, int to) {
        return smooth ? SmoothShownBy(from, to, area.top(), area.height(), picture.height())
                      : ShownBy(from, to, area.top(), area.height(), picture.height());
    };

    // The pixel's block; none for a pixel off the area (or one the picture
    // is too small to show).
    QRect block;
    if (area.contains(pixel)) {
        const auto [x0, x1] = shownX(pixel.x(), pixel.x());
        const auto [y0, y1] = shownY(pixel.y(), pixel.y());
        block = QRect(x0, y0, x1 - x0, y1 - y0) & bounds;
    }

    if (options.grid && GridPossible(factor, smooth)) {
        for (int x = area.left() + 1; x <= area.right(); ++x)
            AddWithout(marks.grid, QRect(shownX(x, x).first, 0, 1, picture.height()) & bounds,
                       block);
        for (int y = area.top() + 1; y <= area.bottom(); ++y)
            AddWithout(marks.grid, QRect(0, shownY(y, y).first, picture.width(), 1) & bounds,
                       block);
    }
    if (block.isEmpty())
        return marks;

    const bool marked = options.mark && factor >= MarkFactor;
    if (marked) {
        AddRing(marks.shade, block, 2, bounds);
        AddRing(marks.lines, block, 1, bounds);
    }
    if (options.crosshair) {
        // The middle row and column as SpanMarks takes them for a line one
        // pixel thick.
        const int cy = block.top() + block.height() / 2;
        const int cx = block.left() + block.width() / 2;
        const QRect clear = marked ? block.adjusted(-2, -2, 2, 2) : block;
        const QRect row(0, cy, picture.width(), 1), column(cx, 0, 1, picture.height());
        AddWithout(marks.shade, row.adjusted(0, -1, 0, 1) & bounds, clear);
        AddWithout(marks.shade, column.adjusted(-1, 0, 1, 0) & bounds, clear);
        AddWithout(marks.lines, row & bounds, clear);
        AddWithout(marks.lines, column & bounds, clear);
    }
    return marks;
}

}  // namespace view
