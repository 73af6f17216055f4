#pragma once
// How often the capture tick runs, decided from what happened since the last
// one; no timer, window or screen of its own.
//
// Awake, the tick runs every CaptureInterval. After QuietTicksBeforeRest
// ticks in a row that found nothing new, the window rests: the screen is asked
// to report the next change, and the ticks come RestInterval apart. Each
// resting tick asks for the pointer afresh, so a move that nothing reports (a
// warp by another program) shows within RestInterval. Anything that may change
// the picture or the readout wakes a resting window: the tick runs at once and
// the capture interval is back.

class TTickPacer {
public:
    static constexpr int CaptureInterval = 200;  // ms between ticks while awake
    // ms between ticks at rest: how late a pointer move that no event reports
    // is seen at the latest.
    static constexpr int RestInterval = 1000;
    static constexpr int QuietTicksBeforeRest = 2;

    enum class TEvent {
        // The tick's own outcome.
        Drew,   // it read the screen and drew: something had changed
        Quiet,  // nothing had changed since the tick before
        // The screen cannot report changes: a resting window would miss them.
        RestRefused,
        // The screen ended a resting window's wait: a pointing device moved
        // (raw motion, a stream's cursor metadata), the captured area changed
        // or may have, or a streamed screen sent a new picture.
        ScreenWoke,
        // What the user does.
        HotKey,   // Esc, F10, F11, Shift+F11 from any program
        Control,  // a key, button, wheel turn or nudge that changes the picture or readout
        // Tracking switched on or off, by Go/Stop or because the sharing ended.
        Started,
        Stopped,
    };

    enum class TAction {
        None,     // keep the pace
        Rest,     // ask the screen to report the next change; tell RestRefused if it cannot
        TickNow,  // end the screen's wait and run the tick now
        EndWait,  // end the screen's wait; no tick (tracking stopped)
    };

    // Takes `event` in and says what the window does about it. Interval() is
    // the timer's interval afterwards.
    TAction Happened(TEvent event);

    bool Resting() const { return FResting; }
    int Interval() const { return FResting ? RestInterval : CaptureInterval; }

private:
    bool FResting = false;
    int FQuietTicks = 0;
};
