#include "Session.h"

QString NoX11DisplayMessage(const QByteArray &display)
{
    // Reached only outside a Wayland session, so the line says that there is
    // neither; an empty DISPLAY is named as unset, not as "DISPLAY=".
    const QString where = display.isEmpty()
                              ? QStringLiteral("DISPLAY is not set")
                              : QStringLiteral("the X server at DISPLAY=%1 cannot be reached")
                                    .arg(QString::fromLocal8Bit(display));
    return QStringLiteral("glimra: no X11 display and no Wayland session: %1. Start Glimra on "
                          "an X11 or a Wayland desktop.")
        .arg(where);
}
