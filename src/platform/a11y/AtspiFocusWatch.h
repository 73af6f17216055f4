#pragma once
// The focus watch over the desktop's accessibility bus (AT-SPI 2), spoken to
// through Qt D-Bus. Not through libatspi: its calls are synchronous D-Bus
// calls by default, and a program that does not answer (a stopped one)
// would hold the calling thread for the bus's 25 s limit; here every call is
// asynchronous with a limit of its own, and its answer comes on the GUI
// thread's event loop.
//
// Talks to the D-Bus session bus of the environment at the time of Start,
// asks it for the accessibility bus's address (org.a11y.Bus.GetAddress) and
// registers its events with the registry there.

#include "FocusWatch.h"

#include <memory>

namespace platform {

std::unique_ptr<FocusWatch> CreateAtspiFocusWatch();

// The lines the watch gives the user.
QString FocusOnWaylandText();           // why not, on a Wayland session
QString NoAccessibilityBusText();       // why not, with no accessibility bus
QString AccessibilitySwitchedOnText();  // the notice when Start switched it on

namespace atspi {
// ms an answer may take before the move it was for is given up. A program
// answers a box question in well under a millisecond; a quarter of a second
// is a move the user would notice as late anyway.
inline constexpr int CallTimeoutMs = 250;
// ms for the calls that set the watch up: the session bus may have to start
// the bus launcher first.
inline constexpr int SetUpTimeoutMs = 5000;
}  // namespace atspi

}  // namespace platform
