// The accessibility focus watch on a real desktop: a private X server, the
// accessibility stack (bus launcher, registry) and a Qt or a GTK 3 program
// whose controls the test reaches with keys through XTest.
#include "A11yRig.h"
#include "XServer.h"
#include "a11y/AtspiFocusWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using platform::TFocusMove;
using testsupport::A11yRig;
using testsupport::TestProgram;

namespace platform {
void PrintTo(const TFocusMove &m, std::ostream *os)
{
    const QRect &b = m.box;
    *os << (m.kind == TFocusMove::Kind::Focus ? "Focus" : "Caret") << " (" << b.x() << ", " << b.y()
        << ", " << b.width() << " x " << b.height() << ")";
}
}  // namespace platform

namespace {

constexpr uint32_t KeyTab = 0xFF09;
// The registry lists each of the watch's events once it has registered.
constexpr int WatchedEventCount = 5;
constexpr int StartMs = 15000;

enum class Toolkit { Qt, Gtk };

struct ProgramCase {
    const char *name;
    Toolkit toolkit;
    std::vector<std::pair<std::string, std::string>> environment;
};

void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

std::vector<std::string> ProgramArgv(Toolkit toolkit)
{
    if (toolkit == Toolkit::Qt)
        return {GLIMRA_A11Y_QT_WINDOW};
    return {"/usr/bin/python3", GLIMRA_A11Y_GTK_WINDOW};
}

QRect BoxOf(const TestProgram::Control &c) { return QRect(c.x, c.y, c.width, c.height); }

// A rig, a started watch that records its moves, and the test's own X client.
class FocusWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRig.Running()) << FRig.Error();
        FRig.UseInThisProcess();
        FWatch = platform::CreateAtspiFocusWatch();
        FWatch->OnMoved = [this](const TFocusMove &m) { FMoves.push_back(m); };
        FWatch->OnNotice = [this](const QString &n) { FNotices << n; };
        ASSERT_TRUE(FX.Connected());
    }

    void StartWatch()
    {
        FWatch->Start();
        ASSERT_TRUE(FRig.WaitForRegisteredEvents(WatchedEventCount, StartMs))
            << "the watch did not register its events";
    }

    std::unique_ptr<TestProgram>
    StartProgram(Toolkit toolkit, const std::vector<std::pair<std::string, std::string>> &env = {})
    {
        auto program = std::make_unique<TestProgram>(FRig, ProgramArgv(toolkit), env, StartMs);
        EXPECT_TRUE(program->Ready()) << program->Error();
        return program;
    }

    void Press(uint32_t keysym)
    {
        const uint8_t code = FX.Keycode(keysym);
        FX.Key(code, true);
        FX.Key(code, false);
    }

    // Waits until `count` moves have come, running the event loop.
    bool WaitForMoves(size_t count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return FMoves.size() >= count; }, timeoutMs);
    }

    A11yRig FRig;
    testsupport::XClient FX;
    std::unique_ptr<platform::FocusWatch> FWatch;
    std::vector<TFocusMove> FMoves;
    QStringList FNotices;
};

class FocusOnX11 : public FocusWatchTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(FocusOnX11, TabMovesTheFocusFromButtonToButton)
{
    StartWatch();
    auto program = StartProgram(GetParam().toolkit, GetParam().environment);
    ASSERT_TRUE(program->Ready());
    std::vector<TFocusMove> expected;
    for (const char *name : {"button1", "button2", "button3"}) {
        if (GetParam().toolkit == Toolkit::Qt && std::string(name) == "button3") {
            // The Qt window's button of no size takes the focus first: its
            // empty box is no move.
            Press(KeyTab);
            QTest::qWait(500);
            EXPECT_EQ(FMoves, expected) << "a move for the control of no size";
        }
        Press(KeyTab);
        expected.push_back({TFocusMove::Kind::Focus, BoxOf(program->Box(name))});
        ASSERT_TRUE(WaitForMoves(expected.size())) << "no move for " << name;
        EXPECT_EQ(FMoves, expected);
    }
    EXPECT_TRUE(FNotices.isEmpty()) << FNotices.join('\n').toStdString();
}

TEST_P(FocusOnX11, TypingMovesTheCaretAlong)
{
    StartWatch();
    auto program = StartProgram(GetParam().toolkit, GetParam().environment);
    ASSERT_TRUE(program->Ready());
    const QRect field = BoxOf(program->Box("field"));
    // The field takes the focus as the program starts; its event comes only
    // if the program had heard of the watch's registrations by then.
    QTest::qWait(300);
    for (const TFocusMove &m : FMoves)
        EXPECT_EQ(m, (TFocusMove{TFocusMove::Kind::Focus, field}));
    FMoves.clear();
    for (uint32_t key : {uint32_t('a'), uint32_t('b'), uint32_t('c')}) {
        const size_t before = FMoves.size();
        Press(key);
        ASSERT_TRUE(WaitForMoves(before + 1)) << "no caret move for " << char(key);
    }
    ASSERT_EQ(FMoves.size(), 3u);
    for (size_t i = 0; i < FMoves.size(); ++i) {
        const TFocusMove &m = FMoves[i];
        EXPECT_TRUE(m.kind == TFocusMove::Kind::Caret) << i << ": " << ::testing::PrintToString(m);
        EXPECT_TRUE(field.contains(m.box.center())) << i << ": the caret outside its field";
        if (i > 0) {
            EXPECT_GT(m.box.x(), FMoves[i - 1].box.x()) << i << ": the caret did not move along";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Focus, FocusOnX11,
    ::testing::Values(ProgramCase{"Qt", Toolkit::Qt, {}}, ProgramCase{"Gtk3", Toolkit::Gtk, {}},
                      // Scaled desktops: the programs' boxes are in their own
                      // logical pixels; the moves in device pixels, as the
                      // programs place their controls on the screen.
                      ProgramCase{"QtScaledBy2", Toolkit::Qt, {{"QT_SCALE_FACTOR", "2"}}},
                      ProgramCase{"Gtk3ScaledBy2", Toolkit::Gtk, {{"GDK_SCALE", "2"}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FocusWatchTest, AStoppedProgramCostsAMoveNotTheThread)
{
    StartWatch();
    auto program = StartProgram(Toolkit::Qt);
    ASSERT_TRUE(program->Ready());
    // The program moves its focus to the first button and stops before it
    // answers: the watch's question about the button goes unanswered.
    ASSERT_TRUE(program->Command("hang"));
    ASSERT_TRUE(program->WaitStopped(5000));

    int ticks = 0;
    qint64 longestGap = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    timer.start(10);
    // Well past the watch's limit for an answer.
    QTest::qWait(3 * platform::atspi::CallTimeoutMs);
    timer.stop();
    EXPECT_GT(ticks, 10);
    EXPECT_LT(longestGap, platform::atspi::CallTimeoutMs) << "the event loop was held";
    EXPECT_TRUE(FMoves.empty());

    // Its late answer is not taken for a move; the next focus move is.
    program->Continue();
    QTest::qWait(300);
    EXPECT_TRUE(FMoves.empty()) << "the late answer became a move";
    Press(KeyTab);
    ASSERT_TRUE(WaitForMoves(1));
    EXPECT_EQ(FMoves.front(),
              (TFocusMove{TFocusMove::Kind::Focus, BoxOf(program->Box("button2"))}));
}

TEST_F(FocusWatchTest, SwitchesAccessibilityOnAndBackOff)
{
    ASSERT_TRUE(FRig.SetEnabled(false));
    FWatch->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FNotices.isEmpty(); }, StartMs));
    EXPECT_EQ(FNotices, QStringList{platform::AccessibilitySwitchedOnText()});
    EXPECT_EQ(FRig.Enabled(), true);
    ASSERT_TRUE(FRig.WaitForRegisteredEvents(WatchedEventCount, StartMs));
    FWatch->Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FRig.Enabled() == false; }, 5000));
}

TEST_F(FocusWatchTest, LeavesAccessibilityOnThatWasOn)
{
    ASSERT_EQ(FRig.Enabled(), true);
    StartWatch();
    FWatch->Stop();
    EXPECT_FALSE(FWatch->Started());
    QTest::qWait(300);
    EXPECT_EQ(FRig.Enabled(), true);
    EXPECT_TRUE(FNotices.isEmpty());
    // Stopped, it registers nothing any more: its connection is gone.
    EXPECT_FALSE(FRig.WaitForRegisteredEvents(1, 300));
}

TEST_F(FocusWatchTest, NoMovesAfterStop)
{
    StartWatch();
    auto program = StartProgram(Toolkit::Gtk);
    ASSERT_TRUE(program->Ready());
    FWatch->Stop();
    Press(KeyTab);
    QTest::qWait(500);
    EXPECT_TRUE(FMoves.empty());
}

TEST_F(FocusWatchTest, OnAWaylandSessionUnavailableWithTheReason)
{
    QString why;
    EXPECT_TRUE(FWatch->Available(&why)) << why.toStdString();
    qputenv("XDG_SESSION_TYPE", "wayland");
    EXPECT_FALSE(FWatch->Available(&why));
    EXPECT_EQ(why, platform::FocusOnWaylandText());
    qunsetenv("XDG_SESSION_TYPE");
}

TEST(FocusWatchWithoutBus, SaysSoAndIsUnavailable)
{
    A11yRig rig({.launcher = false});
    ASSERT_TRUE(rig.Running()) << rig.Error();
    rig.UseInThisProcess();
    auto watch = platform::CreateAtspiFocusWatch();
    QStringList notices;
    watch->OnNotice = [&](const QString &n) { notices << n; };
    watch->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, StartMs));
    EXPECT_EQ(notices, QStringList{platform::NoAccessibilityBusText()});
    QString why;
    EXPECT_FALSE(watch->Available(&why));
    EXPECT_EQ(why, platform::NoAccessibilityBusText());
}

}  // namespace
