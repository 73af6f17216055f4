// The key preview: each press once, at its first receiver.

#include "KeyPreview.h"

#include <QKeyEvent>

bool TKeyPreview::FirstReceiver(const QKeyEvent *event, QWidget *widget)
{
    const bool travelling = event == FEvent && event->key() == FCode &&
                            event->modifiers() == FModifiers && event->timestamp() == FTime &&
                            FReceiver && widget == FReceiver->parentWidget();
    Remember(event, widget);
    return !travelling;
}

void TKeyPreview::Remember(const QKeyEvent *event, QWidget *widget)
{
    FEvent = event;
    FCode = event->key();
    FModifiers = event->modifiers();
    FTime = event->timestamp();
    FReceiver = widget;
}
