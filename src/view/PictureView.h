#pragma once
// The picture's view as the user chose it: the grid, the read pixel's
// marks, the colours, and what the picture follows. One state, shown by the
// window's menus and the Inspector's View group alike.

#include "ColourView.h"
#include "ViewMarks.h"

#include <QString>
#include <QStringList>

// What the picture follows: the pointer, the keyboard (the focused control
// and the text caret), or whichever of them moved last (Follow.h has the
// rules).
enum class TFollow { Pointer, Keyboard, Both };

// The choice's captions, in the order of TFollow.
QStringList FollowCaptions();
QString FollowCaption(TFollow follow);

struct TPictureView {
    view::TViewOptions marks;
    view::TColourView colours;
    TFollow follow = TFollow::Pointer;
    // "Follow every move": each move is drawn at once, at most once a frame,
    // instead of at the next tick.
    bool everyMove = false;
    bool operator==(const TPictureView &) const = default;
};

// Severities the anomalous views offer, in percent.
inline constexpr int SeverityMin = 10, SeverityMax = 90, SeverityStep = 10;

// The tooltip of the grid's controls where the picture has no blocks.
inline constexpr const char *GridUnavailableText =
    "Smooth pictures have no pixel blocks to draw a grid on.";
