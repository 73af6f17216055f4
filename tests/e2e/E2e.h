#pragma once

#include "XServer.h"

namespace e2e {

inline constexpr int ScreenWidth = 1280;
inline constexpr int ScreenHeight = 800;
extern testsupport::XvfbServer *Server;

// The kind of X server the suite runs on, from GLIMRA_E2E_SERVER: "local"
// (the default), "no-shm" (a server without the MIT-SHM extension) or
// "remote-ipc" (shared memory offered, but the server cannot attach this
// process's segments, as a server on another host or in another IPC
// namespace cannot).
enum class ServerKind { Local, NoShm, RemoteIpc };
extern ServerKind Kind;

// Whether the screen can be read through shared memory on this server.
inline bool SharedMemoryWorks() { return Kind == ServerKind::Local; }

}  // namespace e2e
