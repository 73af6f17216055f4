// Starts a private X server with the test picture on its screen before the
// application object connects to it.
#include "E2e.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

testsupport::XvfbServer *e2e::Server = nullptr;

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no server.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    testsupport::XvfbServer server(e2e::ScreenWidth, e2e::ScreenHeight);
    if (!server.Running()) {
        std::fprintf(stderr, "e2e: Xvfb did not start\n");
        return 1;
    }
    e2e::Server = &server;
    {
        testsupport::XClient painter;
        if (!painter.ShowPattern()) {
            std::fprintf(stderr, "e2e: cannot put the test picture on the screen\n");
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
