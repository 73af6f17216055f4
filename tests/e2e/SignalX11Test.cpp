// The real program on the test server quits cleanly on each termination
// signal, idle and while tracking (holding key grabs on the root window):
// a normal exit with code 0, its window gone and its grabs free again.

#include "E2e.h"
#include "HotKeys.h"
#include "Unit2.h"

#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#ifdef GLIMRA_EXECUTABLE
namespace {

struct Free {
    void operator()(void *p) const { std::free(p); }
};

// A viewable top-level window with this title (WM_NAME), or none.
xcb_window_t TitledWindow(xcb_connection_t *c, xcb_window_t root, const std::string &title)
{
    std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return XCB_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_property_reply_t, Free> name(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr));
        std::unique_ptr<xcb_get_window_attributes_reply_t, Free> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (name && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            std::string(static_cast<const char *>(xcb_get_property_value(name.get())),
                        size_t(xcb_get_property_value_length(name.get()))) == title)
            return children[i];
    }
    return XCB_NONE;
}

xcb_window_t WaitForWindow(testsupport::XClient &client, const std::string &title, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
        if (const xcb_window_t w = TitledWindow(client.Connection(), client.Root(), title))
            return w;
        QThread::msleep(50);
    }
    return XCB_NONE;
}

TEST(SignalsOnX11, EachQuitsCleanly)
{
    struct Case {
        const char *name;
        int signal;
        bool tracking;
    };
    const Case cases[] = {
        {"SIGTERM, idle", SIGTERM, false},  {"SIGINT, idle", SIGINT, false},
        {"SIGHUP, idle", SIGHUP, false},    {"SIGTERM, tracking", SIGTERM, true},
        {"SIGINT, tracking", SIGINT, true}, {"SIGHUP, tracking", SIGHUP, true},
    };
    const std::string title = "Glimra by Quon";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"),
                           QString::fromStdString(e2e::Server->Display()));
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char *variable :
             {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
              "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(variable));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(GLIMRA_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted());

        testsupport::XClient user;
        ASSERT_TRUE(user.Connected());
        const xcb_window_t window = WaitForWindow(user, title, 20000);
        if (window == XCB_NONE)
            program.kill();
        ASSERT_NE(window, xcb_window_t(XCB_NONE));
        const uint8_t esc = user.Keycode(platform::KeyEscape);
        const uint8_t f10 = user.Keycode(platform::KeyF10);

        if (c.tracking) {
            // A click on Go (the window stands at its designed place: no
            // window manager moves it) starts tracking, which grabs Esc, F10
            // and F11 on the root; then the grab keeps F10 from the client
            // in front. Clicked again only if the first click came before
            // the window took clicks, for as long as a program slowed by a
            // busy machine may take to start.
            testsupport::XClient front;
            front.CreateFocusWindow(700, 500);
            const QPoint go = TMagniForm::DesignedPosition + QPoint(8 + 32, 16 + 12);
            bool grabbed = false;
            for (QDeadlineTimer deadline(20000); !deadline.hasExpired() && !grabbed;) {
                user.MovePointer(go.x(), go.y());
                user.Button(1, true);
                user.Button(1, false);
                user.Sync();
                for (int attempt = 0; attempt < 10 && !grabbed; ++attempt) {
                    user.Key(f10, true);
                    user.Key(f10, false);
                    user.Sync();
                    grabbed = front.KeyPresses(1, 200).empty();
                }
            }
            if (!grabbed)
                program.kill();
            ASSERT_TRUE(grabbed) << "tracking did not start";
        }

        ASSERT_EQ(kill(pid_t(program.processId()), c.signal), 0);
        const bool finished = program.waitForFinished(20000);
        if (!finished)
            program.kill();
        ASSERT_TRUE(finished);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

        // The window is gone and every grab is free for another program.
        // The server takes in the closed connection in its own time: what
        // the program left behind is looked at again for a while.
        testsupport::XClient after;
        const auto soon = [](const std::function<bool()> &done) {
            QElapsedTimer clock;
            clock.start();
            while (!done()) {
                if (clock.elapsed() > 3000)
                    return false;
                QThread::msleep(20);
            }
            return true;
        };
        EXPECT_TRUE(soon(
            [&] { return TitledWindow(after.Connection(), after.Root(), title) == XCB_NONE; }));
        for (uint8_t key : {esc, f10}) {
            EXPECT_TRUE(soon([&] { return after.GrabKey(key); })) << int(key);
            xcb_ungrab_key(after.Connection(), key, after.Root(), 0);
            after.Sync();
        }
    }
}

}  // namespace
#endif
