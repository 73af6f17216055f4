#pragma once
// The screen's changes and the pointer's motion, watched over a connection
// of its own to the X server.

#include "ChangeLedger.h"
#include "ShmArea.h"

#include <QPoint>
#include <QRect>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace platform {

// What changed on the screen, as the DAMAGE extension reports it on the root
// window, and where the pointer is, over a connection of its own. It exists
// while the screen is started (tracking), so that no reports pile up in
// between.
//
// The pointer is asked for only when it may have moved. Where the server has
// XInput 2.2, every motion of a pointing device and every touch comes as a
// raw event, and any change on the screen counts as a possible move too (a
// server that draws the pointer itself reports it). A warp by another program
// makes neither: the answer is trusted for PointerRecheck at most, so a
// resting window, which ticks once a second, asks at each of its ticks.
// Without raw events the pointer is asked for every time.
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
    // window's time between ticks at rest (one second), so that each of
    // those asks.
    static constexpr std::chrono::milliseconds PointerRecheck{900};
    // Shortest time from the end of one wait to the end of the next: a busy
    // screen wakes the window no more often than its ticks would come.
    static constexpr std::chrono::milliseconds WakeSpacing{200};

    // The pointer's position; none when the connection has broken. `fresh`
    // asks the server whatever is known.
    std::optional<QPoint> CursorPos(bool fresh = false);
    // Whether the last answer to the pointer's query still stands, `age`
    // after it came: raw events report every device motion and none came
    // (`maybeMoved`), the answer is younger than PointerRecheck, and no
    // `fresh` answer is asked for.
    static bool KnownPointerHolds(bool rawEvents, bool maybeMoved,
                                  std::chrono::steady_clock::duration age, bool fresh)
    {
        return rawEvents && !maybeMoved && !fresh && age < PointerRecheck;
    }

    // Moves the pointer to `p` on the root; false when the connection has
    // broken.
    bool Warp(QPoint p);

    bool AreaChanged(std::span<const QRect> areas);

    // See ScreenDC::WaitForChange. Any move of the pointer and any change
    // on the screen, wherever, ends the wait: either may mean a move. Only
    // where raw motion is reported; without it a resting pointer cannot be
    // told from a moving one.
    bool WaitForChange(std::function<void()> changed);

    void CancelWait();

    // While set, calls `moved` on the GUI thread after raw pointer motion
    // came, once for what came together; null ends it. False (and nothing
    // set) where raw motion is not reported.
    bool WatchMoves(std::function<void()> moved);

    // Asks for raw events through `select`, which asks the server for the
    // events of a mask and says whether it took them: the raw motion of
    // every pointing device with the raw touches of every touch screen, and
    // where the server refuses the touches, the motion alone. Whether raw
    // motion is reported.
    static bool SelectRawEvents(const std::function<bool(uint32_t mask)> &select);

private:
    DamageWatch(xcb_connection_t *c, bool shmAvailable) : FConn(c), FShm(c, shmAvailable) {}

    // Asks for the raw motion of every pointing device and the raw touches
    // of every touch screen, where the server has XInput 2.2 (raw events
    // also while another client grabs the pointer). The pointer that a
    // touch screen moves is emulated from its touches, which make no raw
    // motion.
    void WatchMotion();

    // Something came on the connection while waiting or watching moves.
    void CheckWait();
    void EnsureNotifier();

    // Sorts the events `next` gives: changes of the screen, and motions of
    // the pointer. Anything else counts as a change of the whole screen.
    void TakeEvents(xcb_generic_event_t *(*next)(xcb_connection_t *));

    xcb_connection_t *FConn;
    ShmArea FShm;
    xcb_window_t FRoot = 0;
    uint32_t FDamage = 0;
    uint8_t FEvent = 0;
    // Changed since the previous AreaChanged.
    ChangeLedger FChanges;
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
    // The moves' watch, and whether raw motion came since it was last told.
    std::function<void()> FMoves;
    bool FMotion = false;
};

}  // namespace platform
