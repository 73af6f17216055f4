#pragma once
// The platform layer through the desktop portal (Wayland sessions).

#include "HotKeys.h"
#include "ScreenDC.h"

#include <memory>

namespace platform {

// The screen as the desktop portal streams it (Wayland sessions): Start asks
// the desktop for the screen, once, and keeps its answer for later starts;
// the pointer comes with the stream. Talks to the D-Bus session bus of the
// environment at the time of the call.
std::unique_ptr<ScreenDC> CreatePortalScreenDC();

// Hot keys through the desktop portal's global shortcuts (Wayland
// sessions): registered keys are bound as one set while any is registered,
// released when none is. Where the desktop offers no global shortcuts the
// keys work while this program has the focus (see FocusKeys), and OnNotice
// says so once. Talks to the D-Bus session bus of the environment at the
// time of the call.
std::unique_ptr<HotKeys> CreatePortalHotKeys();

}  // namespace platform
