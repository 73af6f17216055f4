// The magnifier program: one always-on-top window that shows the screen
// around the pointer enlarged.

#include "CommandLine.h"
#include "a11y/AtspiFocusWatch.h"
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

#include <cerrno>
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

// A termination signal (SIGTERM from the session's end or `kill`, SIGINT
// from Ctrl+C in a terminal, SIGHUP from a closed terminal) quits the event
// loop on every desktop, so the window closes as the user closes it and
// gives back what it holds of the desktop (X11 key grabs, the portal's
// screen-cast and shortcut sessions), and the program exits with 0.
// The handler only writes a byte to a pipe. It is set up before anything
// that may take time (the X server check), so a signal that comes before the
// event loop runs waits in the pipe; once the loop runs, a notifier on the
// pipe's other end quits it.
class TQuitOnSignal {
public:
    TQuitOnSignal()
    {
        if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = [](int) {
            const int saved = errno;
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = write(Pipe[1], &byte, 1);
            errno = saved;
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal, &action, nullptr);
    }

    // Quits the application's event loop at the first signal, from the time
    // the loop runs; the notifier must go before the application object.
    std::unique_ptr<QSocketNotifier> Watch() const
    {
        if (Pipe[0] < 0)
            return {};
        auto notifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, qApp, [] {
            char bytes[16];
            while (read(Pipe[0], bytes, sizeof bytes) > 0) {
            }
            QApplication::quit();
        });
        return notifier;
    }

private:
    static inline int Pipe[2] = {-1, -1};
};

int Run(bool wayland, const TQuitOnSignal &quitOnSignal);

// A local server answers a new connection within milliseconds, a remote one
// over a slow link within a second or two.
constexpr int X11AnswerDeadlineMs = 5000;

}  // namespace

int main(int argc, char *argv[])
{
    // "--help" and "--version" answer in a terminal without any display.
    if (const std::optional<int> Exit = HandleCommandLine(argc, argv))
        return *Exit;
    const TQuitOnSignal quitOnSignal;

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
        argc, argv, [&session, &quitOnSignal] { return Run(session.wayland, quitOnSignal); },
        [](int &appArgc, char **appArgv) {
            return std::make_unique<TApplication>(appArgc, appArgv);
        });
}

namespace {

// The program proper, between start-up and shutdown of the library.
int Run(bool wayland, const TQuitOnSignal &quitOnSignal)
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

    const std::unique_ptr<QSocketNotifier> signalWatch = quitOnSignal.Watch();
    if (wayland) {
        // The desktop shares the screen and the keys when asked, at the
        // first Go.
        // The focus watch knows it is on Wayland, where a program cannot
        // tell where its controls are: following the keyboard is greyed with
        // that reason.
        TMagniForm form(platform::CreatePortalScreenDC(), platform::CreatePortalHotKeys(),
                        platform::CreateAtspiFocusWatch());
        form.show();
        return TApplication::exec();
    }

    auto screenDC = platform::CreateX11ScreenDC();
    if (!screenDC) {
        std::fprintf(stderr, "glimra: the screen cannot be read: this is not an X11 display.\n");
        return 1;
    }
    TMagniForm form(std::move(screenDC), platform::CreateX11HotKeys(),
                    platform::CreateAtspiFocusWatch());
    form.show();
    return TApplication::exec();
}

}  // namespace
