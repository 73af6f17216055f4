#include "Session.h"

QString NoX11DisplayMessage(const QByteArray &display)
{
    return QStringLiteral("glimra: no X11 display: the magnifier reads the screen through an X "
                          "server (DISPLAY=%1). Run it in an X11 session or under XWayland.")
        .arg(QString::fromLocal8Bit(display));
}
