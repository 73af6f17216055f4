#pragma once
// Which desktop the program runs on, decided once at start-up from the
// session's environment.

#include <QByteArray>
#include <QString>

// What the session's environment says, as the variables stand.
struct TSessionEnvironment {
    QByteArray sessionType;     // XDG_SESSION_TYPE
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
    QByteArray display;         // DISPLAY
    QByteArray qpaPlatform;     // QT_QPA_PLATFORM
};

struct TSessionChoice {
    // The screen and the hot keys go through the desktop portal.
    bool wayland = false;
    // The Qt platform for the window: "xcb" (an X server, XWayland on a
    // Wayland desktop), "wayland", or the user's own QT_QPA_PLATFORM.
    QByteArray qpaPlatform;
    // Set when the program cannot run: one line for stderr.
    QString error;
};

// A Wayland session is one whose XDG_SESSION_TYPE is "wayland" or that has a
// WAYLAND_DISPLAY. There the window stays an X11 window under XWayland when
// DISPLAY names a reachable server (staying on top keeps working) and uses
// Qt's Wayland platform otherwise; elsewhere it is an X11 window, as it
// always was. `x11Reachable` is asked only when an X server is wanted.
template <typename Reachable>
TSessionChoice ChooseSession(const TSessionEnvironment &env, Reachable x11Reachable);

QString NoX11DisplayMessage(const QByteArray &display);

template <typename Reachable>
TSessionChoice ChooseSession(const TSessionEnvironment &env, Reachable x11Reachable)
{
    // Connecting to find out takes a moment: once is enough.
    int reachable = -1;
    const auto x11 = [&] {
        if (reachable < 0)
            reachable = x11Reachable() ? 1 : 0;
        return reachable == 1;
    };
    TSessionChoice choice;
    choice.wayland = env.sessionType == "wayland" || !env.waylandDisplay.isEmpty();
    choice.qpaPlatform = env.qpaPlatform;
    if (choice.qpaPlatform.isEmpty()) {
        if (!choice.wayland || (!env.display.isEmpty() && x11()))
            choice.qpaPlatform = "xcb";
        else if (!env.waylandDisplay.isEmpty())
            choice.qpaPlatform = "wayland";
        else {
            choice.error =
                QStringLiteral("glimra: no display: a Wayland session without a Wayland display "
                               "(WAYLAND_DISPLAY) and without XWayland (DISPLAY).");
            return choice;
        }
    }
    if (choice.qpaPlatform == "xcb" && !x11())
        choice.error = NoX11DisplayMessage(env.display);
    return choice;
}
