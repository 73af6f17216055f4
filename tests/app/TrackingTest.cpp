// Tracking mode on the offscreen platform: the toggle, the hot keys through
// an in-memory keyboard and the pointer hook.

#include "Controls.h"
#include "HotKeys.h"
#include "MouseHook.h"
#include "ScreenDC.h"
#include "Unit2.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TrackingTest : public WindowFixture {
protected:
    void SetUp() override
    {
        QImage screen(800, 600, QImage::Format_RGB32);
        screen.fill(qRgb(0x12, 0xAB, 0x00));
        ShowWindow(screen);
    }
};

TEST_F(TrackingTest, GoAndStopSwitchTimerHookKeysAndCaption)
{
    Form->Button1->setFocus();
    RefPoint = QPoint(3, 4);
    QTest::mouseClick(Form->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_EQ(Form->BitBtn1->text(), "&Stop");
    EXPECT_TRUE(Form->HookInstalled());
    EXPECT_TRUE(AllKeysRegistered(true));
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_TRUE(Form->BitBtn1->hasFocus());
    // Starting draws nothing: the first tick comes one interval later.
    EXPECT_TRUE(Form->StatusText().isEmpty());

    RefPoint = QPoint(3, 4);
    Form->Button1->setFocus();
    QTest::mouseClick(Form->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_FALSE(Form->HookInstalled());
    EXPECT_TRUE(AllKeysRegistered(false));
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_TRUE(Form->BitBtn1->hasFocus());
}

TEST_F(TrackingTest, TicksComeEveryInterval)
{
    Form->BitBtn1Click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->StatusText().isEmpty(); }, 2000));
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=500, y=400;");
}

TEST_F(TrackingTest, HotKeysSetAndClearTheReferencePointAndStop)
{
    Form->BitBtn1Click();
    Screen->SetCursorPos({500, 400});
    Keys->Press(platform::KeyF10);
    EXPECT_EQ(RefPoint, QPoint(500, 400));
    // The readout changes at the next tick only.
    EXPECT_TRUE(Form->StatusText().isEmpty());
    Screen->SetCursorPos({510, 380});
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=510, y=380; Dx=10; Dy=-20;");
    Keys->Press(platform::KeyF11);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=510, y=380;");

    // F10 at the top left corner sets (0, 0): no reference point.
    Screen->SetCursorPos({0, 0});
    Keys->Press(platform::KeyF10);
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=0, y=0;");

    Keys->Press(platform::KeyEscape);
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_TRUE(AllKeysRegistered(false));
    // The last picture and status text stay.
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=0, y=0;");
    EXPECT_TRUE(Form->Image1->HasPicture());
}

TEST_F(TrackingTest, AKeyAnotherProgramHoldsIsLeftOut)
{
    Keys->SetTaken(platform::KeyF10);
    Form->BitBtn1Click();
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_FALSE(Keys->IsRegistered(TMagniForm::HotKeySetRef));
    EXPECT_TRUE(Keys->IsRegistered(TMagniForm::HotKeyStop));
    Keys->Press(platform::KeyF10);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    Keys->Press(platform::KeyEscape);
    EXPECT_FALSE(Form->Timer1->isActive());
}

// The keys another program holds are named in the notice, which says that
// Go takes them again; once they are free, it does.
TEST_F(TrackingTest, KeysAnotherProgramHoldsAreNamedAndGoTakesThemAgain)
{
    Keys->SetTaken(platform::KeyF10);
    Form->BitBtn1Click();
    EXPECT_EQ(Form->NoticeText().toStdString(),
              "Another program holds F10; Go takes it again once it is free.");
    Form->BitBtn1Click();

    // A second Glimra: the first holds them all.
    Keys->SetHeldByAnother(true);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    EXPECT_TRUE(AllKeysRegistered(false));
    EXPECT_EQ(Form->NoticeText().toStdString(),
              "Another program holds Esc, F10, F11, Shift+F11, Ctrl+Alt+= and Ctrl+Alt+minus; Go "
              "takes them again once they are free.");
    Form->BitBtn1Click();

    Keys->SetHeldByAnother(false);
    Keys->SetTaken(0);
    Form->BitBtn1Click();
    EXPECT_TRUE(AllKeysRegistered(true));
    EXPECT_TRUE(Keys->IsRegistered(TMagniForm::HotKeyCopy));
    EXPECT_TRUE(Form->NoticeText().isEmpty()) << Form->NoticeText().toStdString();
}

TEST(MouseHookProc, MessagesAndTheirEffects)
{
    struct Case {
        const char *what;
        QEvent::Type message;
        Qt::MouseButton button;
        QPoint before, after;
    };
    const Case cases[] = {
        {"left press", QEvent::MouseButtonPress, Qt::LeftButton, {0, 0}, {100, 100}},
        {"left release", QEvent::MouseButtonRelease, Qt::LeftButton, {7, 8}, {0, 0}},
        {"right press", QEvent::MouseButtonPress, Qt::RightButton, {0, 0}, {0, 0}},
        {"middle press", QEvent::MouseButtonPress, Qt::MiddleButton, {7, 8}, {7, 8}},
        {"right release", QEvent::MouseButtonRelease, Qt::RightButton, {7, 8}, {7, 8}},
        {"left double click", QEvent::MouseButtonDblClick, Qt::LeftButton, {0, 0}, {0, 0}},
        {"wheel", QEvent::Wheel, Qt::NoButton, {7, 8}, {7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RefPoint = c.before;
        MouseHookProc(c.message, c.button, QPoint(100, 100));
        EXPECT_EQ(RefPoint, c.after);
    }
    RefPoint = QPoint(0, 0);
}

TEST_F(TrackingTest, HookMeasuresFromTheLeftPress)
{
    // Input as the window system delivers it: to the window first.
    QWindow *window = Form->windowHandle();
    const QPoint p = Form->Image1->mapTo(Form.get(), QPoint(30, 40));
    const QPoint pressAt = Form->mapToGlobal(p);

    // Not tracking: no hook, presses change nothing.
    QTest::mousePress(window, Qt::LeftButton, {}, p);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, p);

    Form->BitBtn1Click();
    QTest::mousePress(window, Qt::LeftButton, {}, p);
    EXPECT_EQ(RefPoint, pressAt);
    QTest::mouseMove(window, p + QPoint(30, -10));
    EXPECT_TRUE(Form->StatusText().endsWith(" Dx=30; Dy=-10;")) << Form->StatusText().toStdString();
    // Dragged out of the window, the moves still come.
    QTest::mouseMove(window, QPoint(-50, -60));
    EXPECT_TRUE(
        Form->StatusText().endsWith(QString::asprintf(" Dx=%d; Dy=%d;", -50 - p.x(), -60 - p.y())))
        << Form->StatusText().toStdString();
    QTest::mouseRelease(window, Qt::LeftButton, {}, p + QPoint(30, -10));
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    QTest::mouseMove(window, p + QPoint(31, -10));
    EXPECT_FALSE(Form->StatusText().contains("Dx=")) << Form->StatusText().toStdString();

    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        // The right button opens the picture's menu.
        if (button == Qt::RightButton)
            WhenOpen([](QWidget *menu) {
                if (menu)
                    menu->close();
            });
        QTest::mousePress(window, button, {}, p);
        EXPECT_EQ(RefPoint, QPoint(0, 0));
        QTest::mouseRelease(window, button, {}, p);
    }
}

// Tracking over the pattern screen, whose pixels tell where they are.
class PatternTrackingTest : public WindowFixture {
protected:
    void SetUp() override { ShowWindow(PatternScreen(1024, 768)); }
};

// What the user does wakes a resting window at once: a hot key pressed in
// another program, a key, a control or a press in the window. Its readout and
// picture show the change without waiting for the next resting tick.
TEST_F(PatternTrackingTest, ARestingWindowWakesForTheUser)
{
    Screen->SetTracksChanges(true);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    struct Case {
        const char *name;
        std::function<void()> act;
        QString statusEnd;  // how the readout ends afterwards, without a timer tick
        int factor;         // the factor the picture was drawn at afterwards
    };
    const Case cases[] = {
        {"F10", [&] { Keys->Press(platform::KeyF10); }, "Dx=0; Dy=0;", 2},
        {"F11", [&] { Keys->Press(platform::KeyF11); }, "y=400;", 2},
        {"a left press in the window",
         [&] {
             MouseHookProc(QEvent::MouseButtonPress, Qt::LeftButton, {490, 410});
         },
         "Dx=10; Dy=-10;", 2},
        {"its release",
         [&] {
             MouseHookProc(QEvent::MouseButtonRelease, Qt::LeftButton, {490, 410});
         },
         "y=400;", 2},
        {"the digit key 3",
         [&] {
             char key = '3';
             Form->FormKeyPress(key);
         },
         "y=400;", 3},
        {"Smooth", [&] { Form->CheckBox1->setChecked(true); }, "y=400;", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TickUntilResting());
        c.act();
        EXPECT_EQ(Form->Timer1->interval(), 200);
        EXPECT_TRUE(Form->StatusText().endsWith(c.statusEnd)) << Form->StatusText().toStdString();
        EXPECT_EQ(MagFactor, c.factor);
    }
    Form->BitBtn1Click();
}

// Keys the user presses read the pointer where it is now: another program
// may have moved it since the last tick without anything reporting it.
TEST_F(PatternTrackingTest, HotKeysReadThePointerAfresh)
{
    Form->BitBtn1Click();
    Form->Timer1Timer();
    Screen->WarpUnseen({600, 300});
    Keys->Press(platform::KeyF11, platform::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#582C84");  // (600, 300) of the pattern
    Screen->WarpUnseen({610, 320});
    Keys->Press(platform::KeyF10);
    EXPECT_EQ(RefPoint, QPoint(610, 320));
    Form->BitBtn1Click();
}

// Three quiet ticks rest the window: the screen waits for the next change and
// the ticks come once a second, the slowest that a pointer move nothing
// reports (another program's warp) may be seen.
TEST_F(PatternTrackingTest, ARestingWindowTicksOnceASecond)
{
    Screen->SetTracksChanges(true);
    Form->BitBtn1Click();
    ASSERT_TRUE(TickUntilResting());
    EXPECT_EQ(Screen->WaitsAsked(), 1);
    EXPECT_EQ(Form->Timer1->interval(), 1000);
    // Resting ticks that find nothing new keep the pace and the wait.
    for (int i = 0; i < 3; ++i)
        Form->Timer1Timer();
    EXPECT_EQ(Form->Timer1->interval(), 1000);
    EXPECT_TRUE(Screen->Waiting());
    EXPECT_EQ(Screen->WaitsAsked(), 1);
    Form->BitBtn1Click();
}

// A screen that cannot wait for its changes keeps the window awake: each
// quiet tick asks again, and the ticks stay 200 ms apart, as many as the
// quiet ticks that tried to rest.
TEST_F(PatternTrackingTest, AScreenThatRefusesWaitsKeepsTheWindowAwake)
{
    Screen->SetTracksChanges(true);
    Screen->SetRefusesWaits(true);
    Form->BitBtn1Click();
    const int ticks = 6;
    for (int i = 1; i <= ticks; ++i) {
        SCOPED_TRACE(i);
        Form->Timer1Timer();
        EXPECT_TRUE(Form->Timer1->isActive());
        EXPECT_EQ(Form->Timer1->interval(), 200);
        EXPECT_FALSE(Screen->Waiting());
    }
    // The first tick drew; the second was the first quiet one; every quiet
    // tick after it asked to rest.
    EXPECT_EQ(Screen->WaitsAsked(), ticks - 2);
    Form->BitBtn1Click();
}

}  // namespace
