#pragma once

#include "XServer.h"

namespace e2e {

inline constexpr int ScreenWidth = 1280;
inline constexpr int ScreenHeight = 800;
extern testsupport::XvfbServer *Server;

}  // namespace e2e
