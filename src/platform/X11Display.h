#pragma once
// Qt's own X connection, for the X11 implementations of the platform layer.
// Only they include xcb.

#include <xcb/xcb.h>

namespace platform {

struct X11Display {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;  // the first screen; its root is the desktop
    explicit operator bool() const { return connection && screen; }
};

// The connection and screen of the running application; empty when it does
// not run on the xcb platform (for instance offscreen).
X11Display QtX11Display();

}  // namespace platform
