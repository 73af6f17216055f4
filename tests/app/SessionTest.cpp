// The start-up choice between the X11 path and the desktop portal, from the
// session's environment.

#include "Session.h"

#include <gtest/gtest.h>

namespace {

TEST(ChooseSession, FromTheEnvironment)
{
    struct Case {
        const char *what;
        TSessionEnvironment env;
        bool x11Reachable;
        bool wayland;
        const char *qpa;
        bool refused;
    };
    const Case cases[] = {
        {"X11 session", {"x11", "", ":0", ""}, true, false, "xcb", false},
        {"no session type, X server", {"", "", ":0", ""}, true, false, "xcb", false},
        {"X11 session, server gone", {"x11", "", ":0", ""}, false, false, "xcb", true},
        {"X11 session, own platform kept",
         {"x11", "", ":0", "offscreen"},
         false,
         false,
         "offscreen",
         false},
        {"Wayland with XWayland", {"wayland", "wayland-0", ":0", ""}, true, true, "xcb", false},
        {"Wayland display only", {"", "wayland-0", "", ""}, false, true, "wayland", false},
        {"Wayland, XWayland unreachable",
         {"wayland", "wayland-0", ":0", ""},
         false,
         true,
         "wayland",
         false},
        {"Wayland session type, XWayland", {"wayland", "", ":5", ""}, true, true, "xcb", false},
        {"Wayland session type, no display at all", {"wayland", "", "", ""}, false, true, "", true},
        {"Wayland, own platform kept",
         {"wayland", "wayland-0", ":0", "wayland"},
         true,
         true,
         "wayland",
         false},
        {"Wayland, xcb asked, no X server",
         {"wayland", "wayland-0", "", "xcb"},
         false,
         true,
         "xcb",
         true},
        {"tty session type", {"tty", "", ":0", ""}, true, false, "xcb", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        const TSessionChoice choice = ChooseSession(c.env, [&] {
            ++asked;
            return c.x11Reachable;
        });
        EXPECT_EQ(choice.wayland, c.wayland);
        EXPECT_EQ(choice.error.isEmpty(), !c.refused) << choice.error.toStdString();
        if (!c.refused || *c.qpa) {
            EXPECT_EQ(choice.qpaPlatform.toStdString(), c.qpa);
        }
        EXPECT_LE(asked, 1);
    }
}

// Outside a Wayland session the refusal says there is neither an X11
// display nor a Wayland session, and names an unset DISPLAY as unset.
TEST(ChooseSession, TheX11RefusalSaysThereIsNeitherDesktop)
{
    struct Case {
        const char *display;
        const char *message;
    };
    const Case cases[] = {
        {":987",
         "glimra: no X11 display and no Wayland session: the X server at DISPLAY=:987 cannot be "
         "reached. Start Glimra on an X11 or a Wayland desktop."},
        {"",
         "glimra: no X11 display and no Wayland session: DISPLAY is not set. Start Glimra on an "
         "X11 or a Wayland desktop."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        const TSessionChoice choice = ChooseSession({"", "", c.display, ""}, [] { return false; });
        EXPECT_EQ(choice.error.toStdString(), c.message);
    }
}

}  // namespace
