// Which raw events the X11 watch asks for, against a server that takes or
// refuses each mask: the touches go along with the motion where the server
// takes them, and the motion alone where it refuses them.

#include "x11/DamageWatch.h"

#include <xcb/xinput.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t Motion = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
constexpr uint32_t Touches = XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN |
                             XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_UPDATE |
                             XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_END;

// The server's side of the selection: refuses any mask that holds one of
// `refused`, and keeps the masks it was asked for.
struct InputServer {
    uint32_t refused = 0;
    std::vector<uint32_t> asked;

    bool Select(uint32_t mask)
    {
        asked.push_back(mask);
        return (mask & refused) == 0;
    }
};

struct SelectCase {
    const char *name;
    uint32_t refused;
    std::vector<uint32_t> asked;
    bool reported;
};

void PrintTo(const SelectCase &c, std::ostream *os) { *os << c.name; }

class RawEvents : public testing::TestWithParam<SelectCase> {};

TEST_P(RawEvents, TheTouchesOnlyWhereTheServerTakesThem)
{
    const SelectCase &c = GetParam();
    InputServer server{c.refused, {}};
    EXPECT_EQ(platform::DamageWatch::SelectRawEvents(
                  [&server](uint32_t mask) { return server.Select(mask); }),
              c.reported);
    EXPECT_EQ(server.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RawEvents,
    testing::Values(
        // One request: motion and touches together.
        SelectCase{"TakesAll", 0, {Motion | Touches}, true},
        // A server without touch devices may refuse their events: the
        // motion is asked for again, alone.
        SelectCase{"RefusesTouches", Touches, {Motion | Touches, Motion}, true},
        SelectCase{"RefusesTheTouchUpdates",
                   XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_UPDATE,
                   {Motion | Touches, Motion},
                   true},
        SelectCase{"RefusesAll", Motion | Touches, {Motion | Touches, Motion}, false}),
    [](const testing::TestParamInfo<SelectCase> &info) { return std::string(info.param.name); });

}  // namespace
