// The pointer hook: the program's own pointer events while tracking.

#include "MouseHook.h"

#include "ScreenDC.h"
#include "Unit2.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

TMouseHook::TMouseHook(platform::ScreenDC *screen) : FScreen(screen)
{
    qApp->installEventFilter(this);
}

TMouseHook::~TMouseHook() { qApp->removeEventFilter(this); }

bool TMouseHook::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (watched->isWindowType()) {
            auto *window = static_cast<QWindow *>(watched);
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The Inspector's buttons are worked with the mouse: a click
            // there is no reference point, and must not clear one set
            // with F10. Its moves still give the readout.
            if (event->type() != QEvent::MouseMove && MagniForm && MagniForm->InspectorOwns(window))
                break;
            if (mouse->button() == Qt::LeftButton)
                ApplyDoubleClickRule(event->type());
            const QPoint pt =
                FScreen ? FScreen->EventPosition(mouse->globalPosition(), window->screen(),
                                                 window->devicePixelRatio())
                        : platform::LogicalToDevice(window->screen(), window->devicePixelRatio(),
                                                    mouse->globalPosition());
            MouseHookProc(event->type(), mouse->button(), pt);
        }
        break;
    default:
        break;
    }
    return false;
}

void TMouseHook::ApplyDoubleClickRule(QEvent::Type type)
{
    if (type == QEvent::MouseButtonPress)
        FBeforePress = RefPoint;
    else if (type == QEvent::MouseButtonDblClick)
        RefPoint = FBeforePress;
}

void MouseHookProc(QEvent::Type message, Qt::MouseButton button, const QPoint &pt)
{
    if (message == QEvent::MouseButtonPress && button == Qt::LeftButton)
        RefPoint = pt;
    else if (message == QEvent::MouseButtonRelease && button == Qt::LeftButton)
        RefPoint = QPoint(0, 0);
    else if (message == QEvent::MouseMove && MagniForm)
        MagniForm->UpdatePixelInfo(pt);
    // A new reference point shows at the next readout, which a resting
    // window would give seconds later.
    if (button == Qt::LeftButton && MagniForm)
        MagniForm->WakeTick();
}
