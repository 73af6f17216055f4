/*
 * Gives the X server and the tests' centring sums one screen size.
 */
#pragma once

#include "XServer.h"

namespace aboutx11 {

inline constexpr int ScreenWidth = 1024;
inline constexpr int ScreenHeight = 768;

}  // namespace aboutx11
