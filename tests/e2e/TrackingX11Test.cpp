// Tracking on a real X server: hot keys pressed while another client has the
// keyboard focus, the pointer hook with real button presses, and the release
// of every grab.

#include "Controls.h"
#include "E2e.h"
#include "Pattern.h"
#include "HotKeys.h"
#include "ScreenDC.h"
#include "x11/X11Platform.h"
#include "Unit2.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class TrackingOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        ASSERT_TRUE(User.Connected() && Other.Connected());
        Esc = User.Keycode(platform::KeyEscape);
        F10 = User.Keycode(platform::KeyF10);
        F11 = User.Keycode(platform::KeyF11);
        ASSERT_TRUE(Esc && F10 && F11);
        Other.CreateFocusWindow(900, 600);
        Form = std::make_unique<TMagniForm>(platform::CreateX11ScreenDC(),
                                            platform::CreateX11HotKeys());
        ASSERT_TRUE(Form->HotKeys());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // The other client keeps the focus.
        Other.CreateFocusWindow(900, 600);
    }

    void TearDown() override { Form.reset(); }

    void Tap(uint8_t keycode)
    {
        User.Key(keycode, true);
        User.Key(keycode, false);
    }

    // Waits until the server has done what the program asked on its
    // connection (released grabs above all): the server serves each client
    // in order, but the test's presses come on connections of their own and
    // may be served first.
    static void ProgramSync()
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *c = x11 ? x11->connection() : nullptr;
        ASSERT_TRUE(c);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // Lets Qt take in what the server sent until `done` holds.
    template <typename F>
    bool Until(F done)
    {
        return QTest::qWaitFor(done, 3000);
    }

    testsupport::XClient User, Other;
    std::unique_ptr<TMagniForm> Form;
    uint8_t Esc = 0, F10 = 0, F11 = 0;
};

TEST_F(TrackingOnX11, HotKeysWorkWhileAnotherClientHasTheFocus)
{
    Form->BitBtn1Click();
    User.MovePointer(500, 400);
    Tap(F10);
    ASSERT_TRUE(Until([] { return RefPoint == QPoint(500, 400); }));
    User.MovePointer(510, 380);
    Form->Timer1Timer();
    EXPECT_TRUE(Form->StatusText().endsWith(" Dx=10; Dy=-20;")) << Form->StatusText().toStdString();

    Tap(F11);
    ASSERT_TRUE(Until([] { return RefPoint == QPoint(0, 0); }));
    Form->Timer1Timer();
    EXPECT_FALSE(Form->StatusText().contains("Dx=")) << Form->StatusText().toStdString();

    Tap(Esc);
    ASSERT_TRUE(Until([&] { return !Form->Timer1->isActive(); }));
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    // While grabbed, the keys never reached the focused client.
    EXPECT_TRUE(Other.KeyPresses(1, 100).empty());

    // Stopped: the keys belong to the focused client again.
    ProgramSync();
    Tap(Esc);
    Tap(F10);
    Tap(F11);
    EXPECT_EQ(Other.KeyPresses(3, 2000), std::vector<uint8_t>({Esc, F10, F11}));
    EXPECT_EQ(RefPoint, QPoint(0, 0));
}

// The hot keys work whatever lock is on: each lock key is switched on for
// the case and off again after it.
TEST_F(TrackingOnX11, HotKeysWorkWithLocksOn)
{
    const uint8_t numLock = User.Keycode(0xFF7F), capsLock = User.Keycode(0xFFE5);
    ASSERT_TRUE(numLock && capsLock);
    struct Case {
        const char *name;
        std::vector<uint8_t> locks;
    };
    const Case cases[] = {
        {"NumLock", {numLock}},
        {"CapsLock", {capsLock}},
        {"NumLock and CapsLock", {numLock, capsLock}},
    };
    int x = 600;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t lock : c.locks)
            Tap(lock);
        Form->BitBtn1Click();
        User.MovePointer(++x, 450);
        Tap(F10);
        const bool set = Until([x] { return RefPoint == QPoint(x, 450); });
        Tap(Esc);
        const bool stopped = Until([&] { return !Form->Timer1->isActive(); });
        for (uint8_t lock : c.locks)
            Tap(lock);
        EXPECT_TRUE(set);
        EXPECT_TRUE(stopped);
        if (!stopped)
            Form->BitBtn1Click();
    }
}

// A key another client holds is left out and named in the notice; once
// that client lets it go, the next Go takes it.
TEST_F(TrackingOnX11, AKeyAnotherClientHoldsIsLeftOutAndNamed)
{
    auto holder = std::make_unique<testsupport::XClient>();
    ASSERT_TRUE(holder->GrabKey(F10));
    Form->BitBtn1Click();
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_FALSE(Form->HotKeys()->IsRegistered(TMagniForm::HotKeySetRef));
    EXPECT_EQ(Form->NoticeText().toStdString(),
              "Another program holds F10; Go takes it again once it is free.");
    User.MovePointer(500, 400);
    Tap(F10);
    QTest::qWait(100);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    Tap(Esc);
    EXPECT_TRUE(Until([&] { return !Form->Timer1->isActive(); }));

    // The holder goes, its grab with it: Go takes the key.
    holder.reset();
    ASSERT_TRUE(Until([&] {
        Form->BitBtn1Click();
        const bool taken = Form->HotKeys()->IsRegistered(TMagniForm::HotKeySetRef);
        Form->BitBtn1Click();
        return taken;
    }));
    Form->BitBtn1Click();
    EXPECT_TRUE(Form->HotKeys()->IsRegistered(TMagniForm::HotKeySetRef));
    EXPECT_TRUE(Form->NoticeText().isEmpty()) << Form->NoticeText().toStdString();
    Tap(F10);
    EXPECT_TRUE(Until([] { return RefPoint == QPoint(500, 400); }));
    Form->BitBtn1Click();
}

TEST_F(TrackingOnX11, LeftPressInThePictureMeasuresWhileHeld)
{
    Form->BitBtn1Click();
    const QPoint press = Form->Image1->mapToGlobal(QPoint(30, 40));
    User.MovePointer(press.x(), press.y());
    User.Button(1, true);
    ASSERT_TRUE(Until([&] { return RefPoint == press; }));

    User.MovePointer(press.x() + 30, press.y() - 10);
    EXPECT_TRUE(Until([&] { return Form->StatusText().endsWith(" Dx=30; Dy=-10;"); }))
        << Form->StatusText().toStdString();
    // Outside the window the moves still come while the button is held.
    User.MovePointer(100, 60);
    const QString outside =
        QString::asprintf(" x=100, y=60; Dx=%d; Dy=%d;", 100 - press.x(), 60 - press.y());
    EXPECT_TRUE(Until([&] { return Form->StatusText().endsWith(outside); }))
        << Form->StatusText().toStdString();

    User.Button(1, false);
    ASSERT_TRUE(Until([] { return RefPoint == QPoint(0, 0); }));
    User.MovePointer(press.x() + 5, press.y() + 5);
    EXPECT_TRUE(Until(
        [&] { return Form->StatusText().contains(QString::asprintf("x=%d,", press.x() + 5)); }));
    EXPECT_FALSE(Form->StatusText().contains("Dx=")) << Form->StatusText().toStdString();

    // Right and middle presses and a double click leave no reference point.
    // The right button opens the picture's menu: closed as soon as it opens.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
    });
    closer.start();
    for (uint8_t button : {uint8_t(3), uint8_t(2)}) {
        User.Button(button, true);
        QTest::qWait(50);
        EXPECT_EQ(RefPoint, QPoint(0, 0)) << int(button);
        User.Button(button, false);
    }
    // A double click: its second press is no left-button press, so while
    // it is held there is no reference point.
    User.MovePointer(press.x(), press.y());
    User.Button(1, true);
    User.Button(1, false);
    ASSERT_TRUE(Until([] { return RefPoint == QPoint(0, 0); }));
    User.Button(1, true);
    QTest::qWait(100);
    User.MovePointer(press.x() + 1, press.y());
    EXPECT_TRUE(Until(
        [&] { return Form->StatusText().contains(QString::asprintf("x=%d,", press.x() + 1)); }));
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_FALSE(Form->StatusText().contains("Dx=")) << Form->StatusText().toStdString();
    User.Button(1, false);
}

TEST_F(TrackingOnX11, ClosingTheWindowReleasesEveryGrab)
{
    Form->BitBtn1Click();
    Form.reset();
    ProgramSync();
    Tap(Esc);
    Tap(F10);
    Tap(F11);
    EXPECT_EQ(Other.KeyPresses(3, 2000), std::vector<uint8_t>({Esc, F10, F11}));
}

// A new key map moves F10 to another key code while tracking: the hot key
// follows it, and stopping releases the grab under the new code.
TEST_F(TrackingOnX11, HotKeysFollowAKeyMapChange)
{
    const uint8_t newF10 = User.UnusedKeycode();
    ASSERT_TRUE(newF10);
    const std::vector<uint32_t> oldEntry = User.Keysyms(F10);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->HotKeys()->IsRegistered(TMagniForm::HotKeySetRef));

    User.SetKeysyms(F10, {});
    User.SetKeysyms(newF10, {platform::KeyF10});
    User.MovePointer(420, 330);
    // The server reports the change to the program while the test goes on;
    // the press comes again until the program's grab takes it.
    const bool set = Until([&] {
        Tap(newF10);
        QTest::qWait(50);
        return RefPoint == QPoint(420, 330);
    });
    Tap(Esc);
    const bool stopped = Until([&] { return !Form->Timer1->isActive(); });
    // Whatever reached the focused client so far does not count.
    Other.KeyPresses(100, 300);

    // Stopped: both codes reach the focused client.
    ProgramSync();
    Tap(newF10);
    Tap(F10);
    const std::vector<uint8_t> reached = Other.KeyPresses(2, 2000);
    User.SetKeysyms(newF10, {});
    User.SetKeysyms(F10, oldEntry);
    EXPECT_TRUE(set);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(reached, std::vector<uint8_t>({newF10, F10}));
}

// The hot-key object releases its grabs when it goes, without the window
// unregistering them first.
TEST_F(TrackingOnX11, DestroyedHotKeysReleaseTheirGrabs)
{
    Form.reset();
    auto keys = platform::CreateX11HotKeys();
    ASSERT_TRUE(keys);
    ASSERT_TRUE(keys->Register(TMagniForm::HotKeyStop, platform::KeyEscape, platform::NoModifier));
    ASSERT_TRUE(keys->Register(TMagniForm::HotKeySetRef, platform::KeyF10, platform::NoModifier));
    Tap(F10);
    // Grabbed: the focused client does not see it.
    EXPECT_TRUE(Other.KeyPresses(1, 300).empty());
    keys.reset();
    ProgramSync();
    Tap(Esc);
    Tap(F10);
    EXPECT_EQ(Other.KeyPresses(2, 2000), std::vector<uint8_t>({Esc, F10}));
}

TEST_F(TrackingOnX11, ClosingWithoutTrackingIsHarmless)
{
    Form.reset();
    ProgramSync();
    Tap(F11);
    EXPECT_EQ(Other.KeyPresses(1, 2000), std::vector<uint8_t>({F11}));
}

TEST_F(TrackingOnX11, F10AtTheTopLeftCornerLeavesNoReferencePoint)
{
    Form->BitBtn1Click();
    User.MovePointer(0, 0);
    Tap(F10);
    QTest::qWait(100);
    Form->Timer1Timer();
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_FALSE(Form->StatusText().contains("Dx=")) << Form->StatusText().toStdString();
    // The key itself works: elsewhere it sets the point.
    User.MovePointer(300, 300);
    Tap(F10);
    EXPECT_TRUE(Until([] { return RefPoint == QPoint(300, 300); }));
}

// A resting window (the pointer still over a still screen) with another
// program in front: what the hot keys change shows within a tick, and the
// pointer moved by another program's warp, which no pointing device makes,
// is seen within about a second. Shift+F11 right after a warp copies the
// colour under the pointer, not where it was.
// The case runs on an X server of its own, in a process of its own: after
// other cases on the same server a warp woke the resting window at once,
// and a slow resting tick or a stale pointer went unseen. The warps come
// right after a resting tick: the pointer's last answer is then fresh
// enough to be taken again unless the copy asks anew, and the next resting
// tick is a whole time between ticks away; so are the hot keys' presses.
TEST_F(TrackingOnX11, ARestingWindowSeesHotKeysAndWarpsAtOnce)
{
    if (e2e::Kind == e2e::ServerKind::NoDamage)
        GTEST_SKIP() << "a server that does not report changes is read at every tick";
    if (!e2e::RunsAlone()) {
        Form.reset();
        e2e::RunAlone();
        return;
    }
    const uint8_t shift = User.Keycode(0xFFE1);
    ASSERT_NE(shift, 0);
    User.MovePointer(700, 300);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    const auto resting = [&] {
        return QTest::qWaitFor([&] { return Form->Timer1->interval() > 200; }, 3000);
    };
    const auto within = [&](int ms, const QString &end) {
        return QTest::qWaitFor([&] { return Form->StatusText().endsWith(end); }, ms);
    };
    // Returns right after the next tick at rest has run.
    const auto afterRestingTick = [&] {
        bool ticked = false;
        const QMetaObject::Connection watch = QObject::connect(
            Form->Timer1, &QTimer::timeout, [&] { ticked = Form->Timer1->interval() > 200; });
        const bool seen = QTest::qWaitFor([&] { return ticked; }, 3000);
        QObject::disconnect(watch);
        return seen;
    };
    // Long enough at rest that a slow resting tick would have come.
    ASSERT_TRUE(resting());
    QTest::qWait(1500);
    // Right after a resting tick the next one is a second away: what shows
    // before it, the key's press showed.
    ASSERT_TRUE(resting());
    ASSERT_TRUE(afterRestingTick());
    Tap(F10);
    EXPECT_TRUE(within(700, " Dx=0; Dy=0;")) << Form->StatusText().toStdString();
    ASSERT_TRUE(resting());
    ASSERT_TRUE(afterRestingTick());
    Tap(F11);
    EXPECT_TRUE(within(700, " x=700, y=300;")) << Form->StatusText().toStdString();

    ASSERT_TRUE(resting());
    ASSERT_TRUE(afterRestingTick());
    // Away from Glimra's own window, which would show itself.
    Other.WarpPointer(150, 500);
    User.Key(shift, true);
    Tap(F11);
    User.Key(shift, false);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06X", testsupport::PatternRgb(150, 500));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QLatin1String(hex); }, 1000))
        << QGuiApplication::clipboard()->text().toStdString() << " instead of " << hex;

    ASSERT_TRUE(resting());
    ASSERT_TRUE(afterRestingTick());
    Other.WarpPointer(1000, 111);
    EXPECT_TRUE(within(1300, " x=1000, y=111;")) << Form->StatusText().toStdString();
    Form->BitBtn1Click();
}

}  // namespace
