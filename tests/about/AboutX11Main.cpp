// Starts a private X server before the application object connects to it.
#include "AboutX11.h"
#include "quonlib.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no server.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    testsupport::XvfbServer Server(aboutx11::ScreenWidth, aboutx11::ScreenHeight);
    if (!Server.Running()) {
        std::fprintf(stderr, "about_x11_tests: Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return RunApplication(argc, argv, [] { return RUN_ALL_TESTS(); });
}
