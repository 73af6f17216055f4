/*
 * Finds the X screen Qt runs on, and tests whether a display answers within a deadline. The first
 * borrows Qt's connection, while the probe opens and closes its own on a detached thread, which
 * hands its result back through a locked, shared outcome.
 */
#include "X11Display.h"
#include "X11Platform.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

X11Display QtX11Display()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    X11Display display;
    display.connection = x11 ? x11->connection() : nullptr;
    if (!display.connection)
        return display;
    // Qt connects to the screen DISPLAY names (":0.1" is the second).
    int number = 0, server = 0;
    char *host = nullptr;
    const QByteArray name = qgetenv("DISPLAY");
    if (!xcb_parse_display(name.constData(), &host, &server, &number))
        number = 0;
    std::free(host);
    // Stops at the last screen the server has: ":0.1" takes one step when there are two screens,
    // and none when there is one.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
    for (int i = 0; i < number && it.rem > 1; ++i)
        xcb_screen_next(&it);
    display.screen = it.data;
    return display;
}

X11Probe ProbeX11Display(const char *display, int deadlineMs)
{
    // libxcb offers no timeout for the set-up exchange: it runs on a thread
    // of its own, and the caller stops waiting for it at the deadline.
    struct Outcome {
        std::mutex lock;
        std::condition_variable done;
        std::optional<X11Probe> result;
    };
    // Shared with the thread, which may still write its result after the caller has given up and
    // returned.
    auto outcome = std::make_shared<Outcome>();
    // Copied, since the thread can outlive the caller's string; null is passed on separately as
    // useEnvironment.
    const std::string name = display ? display : "";
    std::thread([outcome, name, useEnvironment = display == nullptr] {
        int screen = 0;
        xcb_connection_t *c = xcb_connect(useEnvironment ? nullptr : name.c_str(), &screen);
        X11Probe result = X11Probe::NoDisplay;
        if (c && !xcb_connection_has_error(c)) {
            const int screens = xcb_setup_roots_length(xcb_get_setup(c));
            if (screen >= 0 && screen < screens)
                result = X11Probe::Available;
        }
        // xcb_connect gives back an object even when connecting failed, and that too must be freed
        // by disconnecting.
        if (c)
            xcb_disconnect(c);
        const std::lock_guard<std::mutex> hold(outcome->lock);
        outcome->result = result;
        outcome->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(outcome->lock);
    // The predicate covers a result that came before the wait began, as well as spurious wake-ups.
    if (!outcome->done.wait_for(hold, std::chrono::milliseconds(deadlineMs),
                                [&] { return outcome->result.has_value(); }))
        return X11Probe::NoAnswer;
    return *outcome->result;
}

}  // namespace platform
