// Starts a private X server with the test picture on its screen before the
// program's start-up connects the application object to it.
#include "E2e.h"
#include "quonlib.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

testsupport::XvfbServer *e2e::Server = nullptr;
e2e::ServerKind e2e::Kind = e2e::ServerKind::Local;

bool e2e::RunsAlone() { return ::testing::UnitTest::GetInstance()->test_to_run_count() == 1; }

void e2e::RunAlone()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_TRUE(test);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The environment as it is, GLIMRA_E2E_SERVER included.
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
    const bool finished = child.waitForFinished(100000);
    if (!finished)
        child.kill();
    child.waitForFinished(5000);
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "alone, on a server of its own:\n"
        << child.readAll().toStdString();
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no server.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    testsupport::XvfbOptions options;
    const QByteArray kind = qgetenv("GLIMRA_E2E_SERVER");
    if (kind == "no-shm") {
        e2e::Kind = e2e::ServerKind::NoShm;
        options.args = {"-extension", "MIT-SHM"};
    } else if (kind == "remote-ipc") {
        e2e::Kind = e2e::ServerKind::RemoteIpc;
        options.privateIpc = true;
        if (!testsupport::CanUsePrivateIpc()) {
            std::fprintf(stderr, "e2e: skipped: this user cannot make an IPC namespace\n");
            return 77;
        }
    } else if (kind == "no-damage") {
        e2e::Kind = e2e::ServerKind::NoDamage;
        options.args = {"-extension", "DAMAGE"};
    } else if (!kind.isEmpty() && kind != "local") {
        std::fprintf(stderr, "e2e: unknown GLIMRA_E2E_SERVER=%s\n", kind.constData());
        return 1;
    }
    testsupport::XvfbServer server(e2e::ScreenWidth, e2e::ScreenHeight, options);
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
    return RunApplication(argc, argv, [] {
        const int result = RUN_ALL_TESTS();
        // A filter that matches nothing would pass without testing anything.
        if (result == 0 && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
            std::fprintf(stderr, "e2e: the filter matches no test\n");
            return 1;
        }
        return result;
    });
}
