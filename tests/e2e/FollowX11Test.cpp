// The magnifier following the keyboard on a real desktop: a private X
// server, the accessibility stack (tests/support/A11yRig) and the Qt test
// program, its keys pressed through XTest; drawing every move of a pointer
// that XTest moves; and the zoom keys pressed while another client has the
// focus.
#include "A11yRig.h"
#include "Capture.h"
#include "Follow.h"
#include "ScreenDC.h"
#include "Unit2.h"
#include "XServer.h"
#include "a11y/AtspiFocusWatch.h"
#include "x11/X11Platform.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testsupport::A11yRig;
using testsupport::TestProgram;

namespace {

constexpr uint32_t KeyTab = 0xFF09;
constexpr uint32_t KeyControlL = 0xFFE3;
constexpr uint32_t KeyAltL = 0xFFE9;
constexpr int WatchedEventCount = 5;
constexpr int StartMs = 15000;

QRect BoxOf(const TestProgram::Control &c) { return QRect(c.x, c.y, c.width, c.height); }

class FollowOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Rig.Running()) << Rig.Error();
        Rig.UseInThisProcess();
        ASSERT_TRUE(X.Connected());
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        // The pointer away from both windows.
        X.WarpPointer(200, 700);
        X.Sync();
        Form = std::make_unique<TMagniForm>(platform::CreateX11ScreenDC(),
                                            platform::CreateX11HotKeys(),
                                            platform::CreateAtspiFocusWatch());
        ASSERT_TRUE(Form->ScreenDC());
        Form->move(1300, 600);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    void TearDown() override { Form.reset(); }

    void Follow(TFollow follow, bool everyMove = false)
    {
        TPictureView view = Form->View();
        view.follow = follow;
        view.everyMove = everyMove;
        Form->SetView(view);
    }

    void FollowKeyboard()
    {
        Follow(TFollow::Keyboard);
        ASSERT_TRUE(Form->KeyboardWatch()->Started());
        ASSERT_TRUE(Rig.WaitForRegisteredEvents(WatchedEventCount, StartMs))
            << "the watch did not register its events";
    }

    std::unique_ptr<TestProgram>
    StartProgram(const std::vector<std::pair<std::string, std::string>> &env = {})
    {
        auto program = std::make_unique<TestProgram>(
            Rig, std::vector<std::string>{GLIMRA_A11Y_QT_WINDOW}, env, StartMs);
        EXPECT_TRUE(program->Ready()) << program->Error();
        return program;
    }

    void Press(uint32_t keysym, std::vector<uint32_t> held = {})
    {
        for (uint32_t h : held)
            X.Key(X.Keycode(h), true);
        const uint8_t code = X.Keycode(keysym);
        X.Key(code, true);
        X.Key(code, false);
        for (auto h = held.rbegin(); h != held.rend(); ++h)
            X.Key(X.Keycode(*h), false);
        X.Sync();
    }

    // Where the picture centres for the keyboard's box `box`.
    QPoint CentreFor(const QRect &box) const
    {
        const QSize size = Form->Image1->DeviceSize();
        const TCaptureGeometry g = CaptureGeometry(size.width(), size.height(), MagFactor, {});
        return FollowPoint(box, QSize(g.w, g.h), Form->ScreenDC()->Geometry());
    }

    bool WaitForCentre(QPoint centre, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return Form->CaptureCentre() == centre; }, timeoutMs);
    }

    A11yRig Rig;
    testsupport::XClient X;
    std::unique_ptr<TMagniForm> Form;
};

struct ScaleCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> environment;
};

class FollowTabOnX11 : public FollowOnX11, public testing::WithParamInterface<ScaleCase> {};

// Tab from button to button: the picture's centre lands on each button's
// centre, also where the program draws at twice its size.
TEST_P(FollowTabOnX11, ThePictureLandsOnEachButton)
{
    FollowKeyboard();
    auto program = StartProgram(GetParam().environment);
    ASSERT_TRUE(program->Ready());
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    // The Qt window's button of no size takes the focus before the third.
    const std::vector<std::pair<const char *, int>> steps = {
        {"button1", 1}, {"button2", 1}, {"button3", 2}};
    for (const auto &[name, tabs] : steps) {
        SCOPED_TRACE(name);
        for (int i = 0; i < tabs; ++i)
            Press(KeyTab);
        const QRect box = BoxOf(program->Box(name));
        ASSERT_FALSE(box.isEmpty());
        EXPECT_TRUE(WaitForCentre(CentreFor(box)))
            << "centre " << Form->CaptureCentre().x() << ", " << Form->CaptureCentre().y()
            << "; the button's " << box.center().x() << ", " << box.center().y();
        // The readout stays with the pointer.
        EXPECT_EQ(Form->Reading().position, QPoint(200, 700));
    }
    Form->BitBtn1Click();
}

INSTANTIATE_TEST_SUITE_P(Follow, FollowTabOnX11,
                         testing::Values(ScaleCase{"Qt", {}},
                                         ScaleCase{"QtScaledBy2", {{"QT_SCALE_FACTOR", "2"}}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Typing in the field: the picture follows the caret along it, onto the
// box of each caret move the watch hears of.
TEST_F(FollowOnX11, ThePictureFollowsTheCaret)
{
    FollowKeyboard();
    std::vector<QRect> carets;
    auto window = Form->KeyboardWatch()->OnMoved;
    Form->KeyboardWatch()->OnMoved = [&carets, window](const platform::TFocusMove &m) {
        if (m.kind == platform::TFocusMove::Kind::Caret)
            carets.push_back(m.box);
        window(m);
    };
    auto program = StartProgram();
    ASSERT_TRUE(program->Ready());
    const QRect field = BoxOf(program->Box("field"));
    Form->BitBtn1Click();
    QTest::qWait(300);
    for (uint32_t key : {uint32_t('a'), uint32_t('b'), uint32_t('c')}) {
        SCOPED_TRACE(char(key));
        const size_t before = carets.size();
        Press(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return carets.size() > before; }, 5000));
        const QRect caret = carets.back();
        EXPECT_TRUE(field.contains(caret.center()));
        if (before > 0) {
            EXPECT_GT(caret.x(), carets[before - 1].x());
        }
        EXPECT_TRUE(WaitForCentre(CentreFor(caret)))
            << "centre " << Form->CaptureCentre().x() << ", " << Form->CaptureCentre().y()
            << "; the caret's " << caret.center().x() << ", " << caret.center().y();
    }
    Form->BitBtn1Click();
}

// The focused program stopped before it answers: the window's ticks go on.
TEST_F(FollowOnX11, AStoppedProgramLeavesTheTickGoing)
{
    FollowKeyboard();
    auto program = StartProgram();
    ASSERT_TRUE(program->Ready());
    Form->BitBtn1Click();
    ASSERT_TRUE(program->Command("hang"));
    ASSERT_TRUE(program->WaitStopped(5000));
    int ticks = 0;
    QObject::connect(Form->Timer1, &QTimer::timeout, [&] { ++ticks; });
    int beats = 0;
    qint64 longestGap = 0, last = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        ++beats;
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    beat.start(10);
    // Two resting ticks at the least, well past the watch's limit.
    QTest::qWait(2500);
    beat.stop();
    EXPECT_GE(ticks, 2);
    EXPECT_GT(beats, 50);
    EXPECT_LT(longestGap, platform::atspi::CallTimeoutMs) << "the event loop was held";
    program->Continue();
    Form->BitBtn1Click();
}

// The pointer moved 60 times a second: with "Follow every move" the picture
// changes with nearly each move, without it at the ticks, about 5 a second.
TEST_F(FollowOnX11, EveryMoveKeepsUpWithThePointer)
{
    const auto changesInASecond = [&](bool everyMove) {
        Follow(TFollow::Pointer, everyMove);
        Form->BitBtn1Click();
        QTest::qWait(300);
        int changes = 0;
        QPoint seen = Form->CaptureCentre();
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (Form->CaptureCentre() != seen) {
                seen = Form->CaptureCentre();
                ++changes;
            }
        });
        poll.start(1);
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 60; ++i) {
            X.MovePointer(200 + 3 * i, 700);
            X.Sync();
            QTest::qWait(int(std::max<qint64>(0, i * 1000 / 60 - clock.elapsed())));
        }
        QTest::qWait(20);
        poll.stop();
        Form->BitBtn1Click();
        return changes;
    };
    const int plain = changesInASecond(false);
    const int every = changesInASecond(true);
    RecordProperty("changes_without", plain);
    RecordProperty("changes_with", every);
    EXPECT_GE(every, 30);
    EXPECT_LE(plain, 8);
    EXPECT_GE(plain, 3);
}

// Ctrl+Alt+= and Ctrl+Alt+minus, pressed while the test program has the
// focus, step the factor.
TEST_F(FollowOnX11, ZoomKeysWorkFromAnotherProgram)
{
    auto program = StartProgram();
    ASSERT_TRUE(program->Ready());
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->HotKeys()->IsRegistered(TMagniForm::HotKeyZoomIn));
    ASSERT_TRUE(Form->HotKeys()->IsRegistered(TMagniForm::HotKeyZoomOut));
    Press(platform::KeyEqual, {KeyControlL, KeyAltL});
    EXPECT_TRUE(QTest::qWaitFor([] { return MagFactor == 3; }, 5000));
    Press(platform::KeyEqual, {KeyControlL, KeyAltL});
    EXPECT_TRUE(QTest::qWaitFor([] { return MagFactor == 4; }, 5000));
    Press(platform::KeyMinus, {KeyControlL, KeyAltL});
    EXPECT_TRUE(QTest::qWaitFor([] { return MagFactor == 3; }, 5000));
    Form->BitBtn1Click();
}

}  // namespace
