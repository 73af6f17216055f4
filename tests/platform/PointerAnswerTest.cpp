// When the X11 screen answers the pointer's position from its last query and
// when it asks the server again.

#include "x11/DamageWatch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(PointerAnswer, AskedAgainUnlessRawEventsVouchForIt)
{
    struct Case {
        const char *name;
        bool rawEvents;
        bool maybeMoved;
        std::chrono::milliseconds age;
        bool fresh;
        bool holds;
    };
    const Case cases[] = {
        {"raw events, nothing since, young", true, false, 100ms, false, true},
        // A server without XInput 2.2 tells of no device motion.
        {"no raw events", false, false, 100ms, false, false},
        {"a device moved or the screen changed", true, true, 100ms, false, false},
        // A warp makes no event: one second at most.
        {"older than the recheck", true, false, 900ms, false, false},
        {"just younger", true, false, 899ms, false, true},
        // A key the user pressed asks where the pointer is now.
        {"a fresh answer asked for", true, false, 0ms, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            platform::DamageWatch::KnownPointerHolds(c.rawEvents, c.maybeMoved, c.age, c.fresh),
            c.holds);
    }
}

}  // namespace
