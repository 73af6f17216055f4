// The magnifier program: one always-on-top window that shows the screen
// around the pointer enlarged.

#include "CommandLine.h"
#include "HotKeys.h"
#include "ScreenDC.h"
#include "portal/PortalPlatform.h"
#include "x11/X11Platform.h"
#include "Session.h"
#include "Unit2.h"
#include "quonlib.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Exceptions must not unwind through Qt's event loop: one that escapes an
// event handler is shown, and the program goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            QMessageBox::critical(activeWindow(), QStringLiteral("Glimra"),
                                  QString::fromUtf8(e.what()));
        }
        return false;
    }
};

// A termination signal (the session ending, Ctrl+C in a terminal) quits the
// event loop, so the window closes as the user closes it and gives back what
// it holds of the desktop (the portal's screen-cast and shortcut sessions).
// The handler only writes a byte to a pipe; the loop reads it.
class TQuitOnSignal {
public:
    TQuitOnSignal()
    {
        if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        FNotifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, qApp,
                         [] { QApplication::quit(); });
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = write(Pipe[1], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal, &action, nullptr);
    }

private:
    static inline int Pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace

int Run(bool wayland);

// A local server answers a new connection within milliseconds, a remote one
// over a slow link within a second or two.
constexpr int X11AnswerDeadlineMs = 5000;

int main(int argc, char *argv[])
{
    // "--help" and "--version" answer in a terminal without any display.
    if (const std::optional<int> Exit = HandleCommandLine(argc, argv))
        return *Exit;

    // On X11 the magnifier reads the root window of an X server and has
    // nothing to show without one; on a Wayland desktop it asks the desktop
    // portal for the screen, and its window needs XWayland or Wayland. Say
    // so instead of showing black pictures.
    // An X server that takes the connection and never answers would hang
    // the start: it gets a deadline, and a message of its own.
    platform::X11Probe probe = platform::X11Probe::Available;
    const TSessionChoice session =
        ChooseSession({qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"),
                       qgetenv("QT_QPA_PLATFORM")},
                      [&probe] {
                          probe = platform::ProbeX11Display(nullptr, X11AnswerDeadlineMs);
                          return probe == platform::X11Probe::Available;
                      });
    if (!session.error.isEmpty()) {
        if (probe == platform::X11Probe::NoAnswer)
            std::fprintf(stderr,
                         "glimra: the X server at DISPLAY=%s does not answer: it accepted the "
                         "connection but sent nothing for %d seconds.\n",
                         qgetenv("DISPLAY").constData(), X11AnswerDeadlineMs / 1000);
        else
            std::fprintf(stderr, "%s\n", session.error.toLocal8Bit().constData());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", session.qpaPlatform);

    return RunApplication(
        argc, argv, [&session] { return Run(session.wayland); },
        [](int &appArgc, char **appArgv) {
            return std::make_unique<TApplication>(appArgc, appArgv);
        });
}

// The program proper, between start-up and shutdown of the library.
int Run(bool wayland)
{
    // The window class (X11) and the application id (Wayland) are the desktop
    // entry's name, so docks show the entry's icon for the running window;
    // every window and message box names itself "Glimra".
    TApplication::setApplicationName(QStringLiteral("org.quon.Glimra"));
    TApplication::setDesktopFileName(QStringLiteral("org.quon.Glimra"));
    QIcon Icon;
    for (const int Size : {16, 22, 24, 32, 48, 64, 128, 256})
        Icon.addFile(QStringLiteral(":/icons/%1/org.quon.Glimra.png").arg(Size));
    TApplication::setWindowIcon(Icon);

    if (wayland) {
        // The desktop shares the screen and the keys when asked, at the
        // first Go.
        TQuitOnSignal quitOnSignal;
        TMagniForm form(platform::CreatePortalScreenDC(), platform::CreatePortalHotKeys());
        form.show();
        return TApplication::exec();
    }

    auto screenDC = platform::CreateX11ScreenDC();
    if (!screenDC) {
        std::fprintf(stderr, "glimra: the screen cannot be read: this is not an X11 display.\n");
        return 1;
    }
    TMagniForm form(std::move(screenDC), platform::CreateX11HotKeys());
    form.show();
    return TApplication::exec();
}
