#pragma once
// The key preview: which key presses the window sees before the control
// with the focus, each press once.

#include <QPointer>
#include <QWidget>

class QKeyEvent;

// A key that its first receiver does not take travels on to the parents, as
// the same event. The window previews it once, at the first receiver;
// recognising the travel by the event and the parent (not by the focus
// widget) holds also when the preview has run a modal box in between, after
// which the focus is elsewhere.
class TKeyPreview {
public:
    // Whether `widget` is the first receiver of the press `event`, not the
    // parent of the last receiver of the same press; either way `widget` is
    // then the last receiver.
    bool FirstReceiver(const QKeyEvent *event, QWidget *widget);
    // Notes `widget` as the last receiver of `event` again: a modal box run
    // by the preview saw keys of its own in between.
    void Remember(const QKeyEvent *event, QWidget *widget);

private:
    // The key press seen last and the widget it reached last: the next
    // receiver of the same event is that widget's parent. Qt builds the
    // events of consecutive presses at one address, so the key, its
    // modifiers and its time tell a new press from the last one travelling
    // on.
    const QEvent *FEvent = nullptr;
    int FCode = 0;
    Qt::KeyboardModifiers FModifiers;
    quint64 FTime = 0;
    QPointer<QWidget> FReceiver;
};
