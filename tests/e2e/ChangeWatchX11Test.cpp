// The X11 screen's change watch on a real X server, asked as every screen
// with a change ledger is (ChangeLedgerCases.h): a change is a part of the
// root window painted again (its background cleared there, which leaves the
// test picture as it was). The server reports the bounding box of what
// changed between two asks, so the cases with one change between asks are
// run.

#include "ChangeLedgerCases.h"
#include "E2e.h"
#include "XServer.h"
#include "x11/DamageWatch.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ledgercases;

std::vector<LedgerCase> OneChangeCases()
{
    std::vector<LedgerCase> cases;
    for (const LedgerCase &c : LedgerCases)
        if (OneChangeBetweenTakes(c))
            cases.push_back(c);
    return cases;
}

class ChangeWatchOnX11 : public testing::TestWithParam<LedgerCase> {};

TEST_P(ChangeWatchOnX11, AnswersAsTheLedgerTableSays)
{
    if (e2e::Kind == e2e::ServerKind::NoDamage)
        GTEST_SKIP() << "a server without DAMAGE has no watch";
    testsupport::XClient client;
    ASSERT_TRUE(client.Connected());
    const std::unique_ptr<platform::DamageWatch> watch =
        platform::DamageWatch::Create(client.Root(), false);
    ASSERT_TRUE(watch);
    xcb_connection_t *const own = watch->Connection();
    int n = 0;
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        switch (step.kind) {
        case Step::Note: {
            xcb_clear_area(client.Connection(), 0, client.Root(), int16_t(step.rect.x()),
                           int16_t(step.rect.y()), uint16_t(step.rect.width()),
                           uint16_t(step.rect.height()));
            client.Sync();
            // The server handled the paint: a round trip on the watch's own
            // connection brings in every report made before its answer.
            std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
            break;
        }
        case Step::Take:
            EXPECT_EQ(watch->AreaChanged(step.areas), step.answer);
            // The ask empties the server's damage with a request of its
            // own; the next paint must come after the server handled it,
            // or a paint within the box already reported makes no report.
            std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
            break;
        case Step::NoteAll:
        case Step::Peek:
            FAIL() << "not a case for this screen";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LedgerTable, ChangeWatchOnX11, testing::ValuesIn(OneChangeCases()),
                         [](const testing::TestParamInfo<LedgerCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
