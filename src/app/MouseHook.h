#pragma once
// The pointer hook: which of the program's own pointer events reach the
// readout and the reference point while tracking.

#include <QEvent>
#include <QObject>
#include <QPoint>

namespace platform {
class ScreenDC;
}

// Sees every pointer event of the program's windows on its way to them and
// passes it on untouched. Each event reaches its window once, then the
// widget: only the window's copy counts. While a press that began in a
// window is held, the window also gets the moves outside it.
class TMouseHook : public QObject {
public:
    // Positions come from `screen` where it knows them better than the
    // event does (see ScreenDC::EventPosition); `screen` outlives the hook.
    explicit TMouseHook(platform::ScreenDC *screen);
    ~TMouseHook() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The double-click rule: the second press of a double click comes as a
    // press and then a double click. As a press it is no left-button press,
    // so the double click puts back the reference point the press replaced.
    void ApplyDoubleClickRule(QEvent::Type type);

    platform::ScreenDC *FScreen;
    QPoint FBeforePress;  // the reference point before the last left-button press
};

// The pointer hook's routine: the program's own left-button presses and
// releases and its pointer moves, with the pointer at `pt` in screen device
// pixels, while tracking is on.
void MouseHookProc(QEvent::Type message, Qt::MouseButton button, const QPoint &pt);
