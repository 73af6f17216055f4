#pragma once
// The platform layer on an X server: what the program makes on the xcb
// platform. Includes no xcb header.

#include "HotKeys.h"
#include "KeyPlaces.h"
#include "ScreenDC.h"

#include <memory>

namespace platform {

// The screen of the X server Qt is connected to (the xcb platform), read with
// MIT-SHM where the server offers it and with plain GetImage otherwise.
// Returns null when the application does not run on X11.
std::unique_ptr<ScreenDC> CreateX11ScreenDC();

// What connecting to an X server says about it.
enum class X11Probe {
    Available,  // it answered, and has the screen the display name asks for
    NoDisplay,  // no server there, a refused connection, or no such screen
    NoAnswer,   // it took the connection but did not answer within the deadline
};

// Connects to the X server `display` names (":1", ":0.1", "host:0"; the
// DISPLAY variable when null) and closes the connection again, waiting at
// most `deadlineMs` for its answer. A server that never answers leaves a
// thread blocked behind, which ends when the server closes the connection.
X11Probe ProbeX11Display(const char *display, int deadlineMs);

// Hot keys as passive key grabs on the root window of Qt's X connection.
// Null when the application does not run on X11.
std::unique_ptr<HotKeys> CreateX11HotKeys();

// X11: the key codes 10 to 19 are the keys 1 to 9 and 0 of the top row on
// every keyboard the X server drives through evdev (its codes 2 to 11 plus
// X's offset of 8), whatever the layout.
std::unique_ptr<KeyPlaces> CreateX11KeyPlaces();

}  // namespace platform
