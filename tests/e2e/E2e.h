#pragma once

#include "XServer.h"

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include <memory>

namespace e2e {

inline constexpr int ScreenWidth = 1280;
inline constexpr int ScreenHeight = 800;
extern testsupport::XvfbServer *Server;

// The kind of X server the suite runs on, from GLIMRA_E2E_SERVER: "local"
// (the default), "no-shm" (a server without the MIT-SHM extension) or
// "remote-ipc" (shared memory offered, but the server cannot attach this
// process's segments, as a server on another host or in another IPC
// namespace cannot) or "no-damage" (a server without the DAMAGE extension).
enum class ServerKind { Local, NoShm, RemoteIpc, NoDamage };
extern ServerKind Kind;

// Whether the screen can be read through shared memory on this server.
inline bool SharedMemoryWorks()
{
    return Kind == ServerKind::Local || Kind == ServerKind::NoDamage;
}

// Whether the running test is the only one this process runs: then it has
// the X server to itself, in the state a fresh server is in.
bool RunsAlone();
// Runs the running test again in a process of its own, which starts an X
// server of its own of the same kind; its failures, with its output, are
// this test's. For a case that depends on a fresh server.
void RunAlone();

// A window of one flat colour at `rect`, above the pattern on the root.
inline std::unique_ptr<QWidget> ColourWindow(const QRect &rect, QColor colour)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint |
                                                         Qt::X11BypassWindowManagerHint);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setGeometry(rect);
    window->show();
    return window;
}

}  // namespace e2e
