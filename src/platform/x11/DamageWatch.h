#pragma once
// The screen's changes and the pointer's motion, watched over a connection
// of its own to the X server.

#include "ShmArea.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// What changed on the screen, as the DAMAGE extension reports it on the root
// window, and where the pointer is, over a connection of its own. It exists
// while the screen is started (tracking), so that no reports pile up in
// between.
//
// The pointer is asked for only when it may have moved. Where the server has
// XInput 2, every motion of a pointing device comes as a raw event; a warp
// by another program does not, but it is followed by the programs that it
// concerns drawing, so any change on the screen counts as a possible move
// too. With neither since the last answer the pointer is where that answer
// put it; it is asked again at least every PointerRecheck all the same.
// Without XInput 2 it is asked every time.
class DamageWatch {
public:
    // Null when the server has no DAMAGE extension or a second connection to
    // the same screen cannot be made.
    static std::unique_ptr<DamageWatch> Create(xcb_window_t expectedRoot, bool shmAvailable);

    ~DamageWatch();
    DamageWatch(const DamageWatch &) = delete;
    DamageWatch &operator=(const DamageWatch &) = delete;

    // The screen's reads while it is started go over this connection too:
    // it has no reader thread of its own, so a reply wakes only the caller.
    xcb_connection_t *Connection() const { return FConn; }
    ShmArea &Shm() { return FShm; }

    // Longest time a known position is trusted without asking again: how
    // late a warp that changes nothing on the screen can be seen. Below the
    // window's time between ticks at rest, so that each of those asks.
    static constexpr std::chrono::milliseconds PointerRecheck{9000};
    // Shortest time from the end of one wait to the end of the next: a busy
    // screen wakes the window no more often than its ticks would come.
    static constexpr std::chrono::milliseconds WakeSpacing{200};

    // The pointer's position; none when the connection has broken.
    std::optional<QPoint> CursorPos();

    // Moves the pointer to `p` on the root; false when the connection has
    // broken.
    bool Warp(QPoint p);

    bool AreaChanged(const QRect &area);

    // See ScreenDC::WaitForChange. Any move of the pointer and any change
    // on the screen, wherever, ends the wait: either may mean a move. Only
    // where raw motion is reported; without it a resting pointer cannot be
    // told from a moving one.
    bool WaitForChange(std::function<void()> changed);

    void CancelWait();

private:
    DamageWatch(xcb_connection_t *c, bool shmAvailable) : FConn(c), FShm(c, shmAvailable) {}

    // Asks for the raw motion of every pointing device, where the server
    // has XInput 2.2 (raw events also while another client grabs the
    // pointer).
    void WatchMotion();

    // Something came on the connection while waiting.
    void CheckWait();

    // Sorts the events `next` gives: changes of the screen, and motions of
    // the pointer. Anything else counts as a change of the whole screen.
    void TakeEvents(xcb_generic_event_t *(*next)(xcb_connection_t *));

    xcb_connection_t *FConn;
    ShmArea FShm;
    xcb_window_t FRoot = 0;
    uint32_t FDamage = 0;
    uint8_t FEvent = 0;
    // Changed since the previous AreaChanged; everything before the first.
    QRegion FChanged;
    bool FAllChanged = true;
    bool FReported = false;  // reports came since the damage was last emptied
    // The XInput extension's opcode when raw motion is reported.
    std::optional<uint8_t> FInputOpcode;
    // The last answer to the pointer's query, when it was asked, and whether
    // the pointer may have moved since.
    std::optional<QPoint> FPointer;
    std::chrono::steady_clock::time_point FPointerAsked;
    bool FMaybeMoved = true;
    // While the events of a query's reply are sorted: its sequence number.
    std::optional<uint32_t> FAnswered;
    // The wait, while there is one, and when the last one ended.
    std::function<void()> FWait;
    std::unique_ptr<QSocketNotifier> FNotifier;  // made at the first wait
    std::chrono::steady_clock::time_point FWoken;
};

}  // namespace platform
