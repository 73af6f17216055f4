#pragma once
// The arithmetic of the window's own keys and of the wheel, apart from any
// widget: which key does what, how far a wheel turns the factor, where a
// nudge puts the pointer.

#include <QPoint>
#include <QRect>
#include <Qt>

// The window's keys with Ctrl held.
enum class TWindowCommand {
    None,
    CopyColour,      // Ctrl+C: the colour as #RRGGBB
    CopyStatusLine,  // Ctrl+Shift+C: the whole status text
    CopyPicture,     // Ctrl+Alt+C: the picture as an image
    SavePicture,     // Ctrl+S
    Nudge,           // Ctrl+arrow: one device pixel
    NudgeBlock,      // Ctrl+Shift+arrow: one block of the current factor
    Inspector,       // Ctrl+I: opens or closes the Inspector
    Grid,            // Ctrl+G: the pixel grid on or off
    MarkPixel,       // Ctrl+M: the read pixel's outline on or off
};

struct TKeyAction {
    TWindowCommand command = TWindowCommand::None;
    QPoint direction;  // for the nudges: one of (±1, 0), (0, ±1)
};

// What `key` pressed with `modifiers` does in the magnifier window. Keypad
// keys count as their main-keyboard twins; any other modifier held (Meta,
// or Alt where it is not part of the combination) makes it no command.
TKeyAction WindowKeyAction(int key, Qt::KeyboardModifiers modifiers);

// Turns a wheel's angle deltas (eighths of a degree: 120 to a notch of a
// common wheel; high-resolution wheels send parts of it) into whole notches.
// Parts add up across events; turning back uses them up first.
class TWheelNotches {
public:
    // Adds `angleDelta` and returns the whole notches it completes, positive
    // for turns away from the user.
    int Add(int angleDelta);
    void Reset() { FRest = 0; }

private:
    int FRest = 0;  // always strictly between -120 and 120
};

// The index `notches` steps on from `index` in a list of `count` items,
// stopping at both ends.
int StepIndex(int index, int notches, int count);

// The pointer position one step of `stepSize` device pixels in `direction`
// from `from`, stopping at the edges of `screen` (its last row and column
// included).
QPoint NudgedPosition(QPoint from, QPoint direction, int stepSize, const QRect &screen);
