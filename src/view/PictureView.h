#pragma once
// The picture's view as the user chose it: the grid, the read pixel's
// marks, and the colours. One state, shown by the window's menus and the
// Inspector's View group alike.

#include "ColourView.h"
#include "ViewMarks.h"

struct TPictureView {
    view::TViewOptions marks;
    view::TColourView colours;
    bool operator==(const TPictureView &) const = default;
};

// Severities the anomalous views offer, in percent.
inline constexpr int SeverityMin = 10, SeverityMax = 90, SeverityStep = 10;

// The tooltip of the grid's controls where the picture has no blocks.
inline constexpr const char *GridUnavailableText =
    "Smooth pictures have no pixel blocks to draw a grid on.";
