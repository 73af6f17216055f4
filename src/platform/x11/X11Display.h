#pragma once
// Qt's own X connection, for the X11 implementations of the platform layer.
// Only they include xcb.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform {

template <typename T>
struct FreeDeleter {
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

struct X11Display {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;  // the first screen; its root is the desktop
    explicit operator bool() const { return connection && screen; }
};

// The connection and screen of the running application; empty when it does
// not run on the xcb platform (for instance offscreen).
X11Display QtX11Display();

}  // namespace platform
