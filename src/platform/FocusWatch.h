#pragma once
// Where the keyboard is: the box of the focused control and of the text
// caret, as the desktop's accessibility bus tells them.
//
// How a window uses it: it creates one watch (CreateAtspiFocusWatch on X11,
// FakeFocusWatch in tests) and keeps it; when the user chooses to follow the
// keyboard it checks Available() (greying the choice with the reason where
// it is not), sets OnMoved and OnNotice and calls Start(); when following the
// keyboard ends it calls Stop(). Each OnMoved gives a box in the screen's
// device pixels: the window centres its picture on it (Follow.h says how,
// and which of pointer and keyboard wins) and wakes if it was resting.

#include <QRect>
#include <QString>

#include <functional>

namespace platform {

struct TFocusMove {
    enum class Kind {
        Focus,  // another control took the keyboard focus: its box
        Caret,  // the text caret moved in the focused control: the box of the
                // character after it (past the end of the text: beside the last)
    };
    Kind kind = Kind::Focus;
    QRect box;  // screen device pixels; never empty
    bool operator==(const TFocusMove &) const = default;
};

class FocusWatch {
public:
    virtual ~FocusWatch() = default;

    // Whether this desktop can tell where the focus is; when not, `why` (if
    // given) gets one line for the user (a tooltip on the greyed choice).
    // Known at once on a Wayland session; that there is no accessibility bus
    // is known once a Start has asked for it (and said so through OnNotice).
    virtual bool Available(QString *why = nullptr) const = 0;
    // Starts reporting moves. Where the desktop's accessibility is switched
    // off, switches it on (as a screen reader does) and says so through
    // OnNotice. Starting a started watch does nothing. Never waits for
    // another program: the answers come later, on this thread.
    virtual void Start() = 0;
    // Stops reporting; switches the desktop's accessibility back off if
    // Start switched it on. No OnMoved comes afterwards.
    virtual void Stop() = 0;
    virtual bool Started() const = 0;

    // Called on the GUI thread for each move of the focus or the caret in the
    // focused control of the active window. A program that does not answer
    // within a quarter of a second costs that move, nothing more.
    std::function<void(const TFocusMove &)> OnMoved;
    // Called on the GUI thread with one line for the user's notice line.
    std::function<void(const QString &)> OnNotice;
};

}  // namespace platform
