// The capture tick's pace: what each event does to an awake and to a resting
// window.

#include "TickPacer.h"

#include <gtest/gtest.h>

namespace {

using TEvent = TTickPacer::TEvent;
using TAction = TTickPacer::TAction;

// A pacer that has just gone to rest.
TTickPacer Resting()
{
    TTickPacer pacer;
    pacer.Happened(TEvent::Started);
    pacer.Happened(TEvent::Quiet);
    EXPECT_EQ(pacer.Happened(TEvent::Quiet), TAction::Rest);
    return pacer;
}

TEST(TickPacer, RestsAfterQuietTicksAndKeepsTryingWhenTheScreenCannotWait)
{
    TTickPacer pacer;
    EXPECT_EQ(pacer.Happened(TEvent::Started), TAction::None);
    EXPECT_EQ(pacer.Interval(), TTickPacer::CaptureInterval);
    EXPECT_EQ(pacer.Happened(TEvent::Quiet), TAction::None);
    EXPECT_EQ(pacer.Happened(TEvent::Quiet), TAction::Rest);
    EXPECT_TRUE(pacer.Resting());
    EXPECT_EQ(pacer.Interval(), TTickPacer::RestInterval);
    // A screen that cannot wait keeps the window awake; the next quiet tick
    // asks again.
    EXPECT_EQ(pacer.Happened(TEvent::RestRefused), TAction::None);
    EXPECT_FALSE(pacer.Resting());
    EXPECT_EQ(pacer.Interval(), TTickPacer::CaptureInterval);
    EXPECT_EQ(pacer.Happened(TEvent::Quiet), TAction::Rest);
    // A drawing tick in between starts the count afresh.
    TTickPacer drawn;
    drawn.Happened(TEvent::Quiet);
    drawn.Happened(TEvent::Drew);
    EXPECT_EQ(drawn.Happened(TEvent::Quiet), TAction::None);
    // At rest, quiet ticks keep the rest: the screen's wait stands.
    TTickPacer resting = Resting();
    EXPECT_EQ(resting.Happened(TEvent::Quiet), TAction::None);
    EXPECT_TRUE(resting.Resting());
}

TEST(TickPacer, EveryEventAgainstAwakeAndResting)
{
    struct Case {
        const char *name;
        TEvent event;
        TAction awake;    // what an awake window does
        TAction resting;  // what a resting window does
        bool restsAfter;  // whether a resting window still rests afterwards
    };
    const Case cases[] = {
        // Device motion, a change within the area, a new buffer of a
        // streamed screen, its cursor metadata: the screen ends the wait.
        {"the screen woke the window", TEvent::ScreenWoke, TAction::None, TAction::TickNow, false},
        // F10, F11, Shift+F11, Esc: the reference point or the copy.
        {"a hot key", TEvent::HotKey, TAction::None, TAction::TickNow, false},
        // A digit key, the factor group, Smooth, the wheel, a nudge, a left
        // press in the window, a new picture size.
        {"a control", TEvent::Control, TAction::None, TAction::TickNow, false},
        // A resting tick that found the pointer elsewhere (a warp seen by
        // its query) drew: awake, the wait given up.
        {"a tick drew", TEvent::Drew, TAction::None, TAction::EndWait, false},
        {"a quiet tick", TEvent::Quiet, TAction::None, TAction::None, true},
        // Go and Stop, and the desktop ending the sharing.
        {"tracking stopped", TEvent::Stopped, TAction::None, TAction::EndWait, false},
        {"tracking started", TEvent::Started, TAction::None, TAction::EndWait, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTickPacer awake;
        awake.Happened(TEvent::Started);
        EXPECT_EQ(awake.Happened(c.event), c.awake);
        EXPECT_FALSE(awake.Resting());
        EXPECT_EQ(awake.Interval(), TTickPacer::CaptureInterval);

        TTickPacer resting = Resting();
        EXPECT_EQ(resting.Happened(c.event), c.resting);
        EXPECT_EQ(resting.Resting(), c.restsAfter);
        EXPECT_EQ(resting.Interval(),
                  c.restsAfter ? TTickPacer::RestInterval : TTickPacer::CaptureInterval);
    }
}

// A wake whose tick then finds nothing new rests again at once, without
// another capture interval of ticks.
TEST(TickPacer, AWakeThatFindsNothingRestsAgainAtOnce)
{
    TTickPacer pacer = Resting();
    ASSERT_EQ(pacer.Happened(TEvent::ScreenWoke), TAction::TickNow);
    EXPECT_EQ(pacer.Happened(TEvent::Quiet), TAction::Rest);
    ASSERT_EQ(pacer.Happened(TEvent::HotKey), TAction::TickNow);
    EXPECT_EQ(pacer.Happened(TEvent::Drew), TAction::None);
    EXPECT_EQ(pacer.Happened(TEvent::Quiet), TAction::None);
    EXPECT_EQ(pacer.Happened(TEvent::Quiet), TAction::Rest);
}

}  // namespace
