// Starts a private X server before the application object connects to it;
// each test starts its own accessibility stack on it (tests/support/A11yRig).
#include "A11yRig.h"
#include "XServer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Room for the Qt window at a scale of 2.
    testsupport::XvfbServer server(1920, 1080);
    if (!server.Running()) {
        std::fprintf(stderr, "focus e2e: Xvfb did not start\n");
        return 1;
    }
    // Nothing of the caller's desktop: each test points this process at its
    // rig's session bus.
    testsupport::A11yRig::IsolateThisProcess();
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "focus e2e: the filter matches no test\n");
        return 1;
    }
    return result;
}
