// The window on a desktop that streams its screen: a start that waits for
// the user's answer, a refusal, the sharing ended from the desktop, pointer
// moves reported by the screen, notices, no picture yet, and keys that work
// only while the window has the focus. The in-memory screen and keys stand
// in for the desktop.

#include "Controls.h"
#include "HotKeys.h"
#include "ScreenDC.h"
#include "Unit2.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class DesktopScreenTest : public WindowFixture {
protected:
    void SetUp() override
    {
        QImage screen(800, 600, QImage::Format_RGB32);
        screen.fill(qRgb(0x12, 0xAB, 0x00));
        screen.setPixel(100, 200, qRgb(0x01, 0x02, 0x03));
        ShowWindow(screen);
    }

    bool Tracking() const { return Form->Timer1->isActive(); }

    // Everything a start that did not happen must leave as it was.
    struct Look {
        bool tracking, hook;
        QString caption, status;
        QImage picture;
        uint8_t factor;
        QPoint ref;
        bool operator==(const Look &) const = default;
    };
    Look Now() const
    {
        return {Tracking(),
                Form->HookInstalled(),
                Form->BitBtn1->text(),
                Form->StatusText(),
                Form->Image1->Picture(),
                MagFactor,
                RefPoint};
    }

    // One tick's worth of picture and readout, then stopped again.
    void TrackOnce()
    {
        Form->BitBtn1Click();
        ASSERT_TRUE(Tracking());
        Form->Timer1Timer();
        Form->BitBtn1Click();
        ASSERT_FALSE(Tracking());
    }
};

TEST_F(DesktopScreenTest, ARefusedStartLeavesEverythingButOneLine)
{
    TrackOnce();
    Form->RadioGroup1->SetItemIndex(3);
    const Look before = Now();
    ASSERT_FALSE(before.status.isEmpty());
    ASSERT_FALSE(before.picture.isNull());
    const int stops = Screen->Stops();

    Screen->SetHoldStart(true);
    Form->BitBtn1Click();
    // The question is open: nothing has started yet.
    EXPECT_TRUE(Form->Starting());
    EXPECT_TRUE(Screen->StartWaiting());
    EXPECT_TRUE(Now() == before);
    EXPECT_TRUE(AllKeysRegistered(false));

    const QString why = QStringLiteral("Screen sharing was not allowed.");
    ASSERT_TRUE(Screen->Answer({platform::StartResult::Refused, why}));
    EXPECT_FALSE(Form->Starting());
    EXPECT_TRUE(Now() == before);
    EXPECT_TRUE(AllKeysRegistered(false));
    EXPECT_EQ(Form->NoticeText(), why);
    EXPECT_EQ(Screen->Stops(), stops);
    EXPECT_TRUE(Form->BitBtn1->hasFocus());
    QTest::qWait(250);
    EXPECT_TRUE(Now() == before);

    // Asked again, granted: tracking starts and the line goes.
    Form->BitBtn1Click();
    EXPECT_TRUE(Form->NoticeText().isEmpty());
    ASSERT_TRUE(Screen->Answer({}));
    EXPECT_TRUE(Tracking());
    EXPECT_EQ(Form->BitBtn1->text(), "&Stop");
    EXPECT_TRUE(Form->HookInstalled());
    EXPECT_TRUE(AllKeysRegistered(true));
    EXPECT_TRUE(Form->NoticeText().isEmpty());
}

TEST_F(DesktopScreenTest, AFailedStartSaysWhy)
{
    Screen->SetHoldStart(true);
    Form->BitBtn1Click();
    const QString why = QStringLiteral("The desktop cannot share its screen.");
    ASSERT_TRUE(Screen->Answer({platform::StartResult::Failed, why}));
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_TRUE(Form->StatusText().isEmpty());
    EXPECT_EQ(Form->NoticeText(), why);
}

TEST_F(DesktopScreenTest, ASecondClickWithdrawsTheQuestion)
{
    Screen->SetHoldStart(true);
    Form->BitBtn1Click();
    ASSERT_TRUE(Screen->StartWaiting());
    Form->BitBtn1Click();
    EXPECT_FALSE(Form->Starting());
    EXPECT_FALSE(Screen->StartWaiting());
    EXPECT_EQ(Screen->Stops(), 1);
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_TRUE(Form->BitBtn1->hasFocus());
    // A late answer has nobody to go to.
    EXPECT_FALSE(Screen->Answer({}));
    EXPECT_FALSE(Tracking());
}

TEST_F(DesktopScreenTest, TheDesktopEndingTheSharingStopsAsEscDoes)
{
    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    EXPECT_EQ(Screen->Starts(), 1);
    Form->Timer1Timer();
    RefPoint = QPoint(5, 6);
    const QString status = Form->StatusText();
    const QImage picture = Form->Image1->Picture();
    Form->Button1->setFocus();

    Screen->End();
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_FALSE(Form->HookInstalled());
    EXPECT_TRUE(AllKeysRegistered(false));
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_TRUE(Form->BitBtn1->hasFocus());
    EXPECT_EQ(Form->StatusText(), status);
    EXPECT_TRUE(Form->Image1->Picture() == picture);
    EXPECT_FALSE(Screen->Started());
    EXPECT_FALSE(Form->NoticeText().isEmpty());
    // The status line says nothing of it.
    EXPECT_EQ(Form->StatusText(), status);

    // An end reported while stopped changes nothing.
    Screen->End();
    EXPECT_FALSE(Tracking());
}

TEST_F(DesktopScreenTest, StopAndCloseGiveTheScreenBack)
{
    Form->BitBtn1Click();
    EXPECT_TRUE(Screen->Started());
    Form->BitBtn1Click();
    EXPECT_FALSE(Screen->Started());
    EXPECT_EQ(Screen->Stops(), 1);
    // Esc stops through the same toggle.
    Form->BitBtn1Click();
    Keys->Press(platform::KeyEscape);
    EXPECT_FALSE(Screen->Started());
    EXPECT_EQ(Screen->Stops(), 2);
    EXPECT_EQ(Screen->Starts(), 2);
}

TEST_F(DesktopScreenTest, PointerMovesFromTheScreenRewriteTheReadoutWhileTracking)
{
    // Not tracking: no hook, no readout.
    Screen->MovePointer({100, 200});
    EXPECT_TRUE(Form->StatusText().isEmpty());

    Form->BitBtn1Click();
    Screen->MovePointer({100, 200});
    EXPECT_EQ(Form->StatusText().toStdString(), " r:01, g:02, b:03; x=100, y=200;");
    Keys->Press(platform::KeyF10);
    EXPECT_EQ(RefPoint, QPoint(100, 200));
    Screen->MovePointer({90, 210});
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=90, y=210; Dx=-10; Dy=10;");

    Form->BitBtn1Click();
    Screen->MovePointer({100, 200});
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=90, y=210; Dx=-10; Dy=10;");
}

TEST_F(DesktopScreenTest, AScreenThatKnowsThePointerGivesThePositions)
{
    // Input as the window system delivers it, with positions that are not
    // the desktop's (as a Wayland window's are not).
    QWindow *window = Form->windowHandle();
    const QPoint p = Form->Image1->mapTo(Form.get(), QPoint(30, 40));
    Screen->SetKnowsPointer(true);
    Screen->SetCursorPos({100, 200});
    Form->BitBtn1Click();
    QTest::mousePress(window, Qt::LeftButton, {}, p);
    EXPECT_EQ(RefPoint, QPoint(100, 200));
    Screen->SetCursorPos({90, 210});
    QTest::mouseMove(window, p + QPoint(3, 3));
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=90, y=210; Dx=-10; Dy=10;");
    QTest::mouseRelease(window, Qt::LeftButton, {}, p + QPoint(3, 3));
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    // Over the picture while stopped, too.
    Form->BitBtn1Click();
    Screen->SetCursorPos({100, 200});
    Form->Image1MouseMove(QPointF(5, 5));
    EXPECT_EQ(Form->StatusText().toStdString(), " r:01, g:02, b:03; x=100, y=200;");
}

TEST_F(DesktopScreenTest, NoticesLeaveTheStatusLineAlone)
{
    Form->BitBtn1Click();
    Form->Timer1Timer();
    const QString status = Form->StatusText();
    ASSERT_FALSE(status.isEmpty());

    const QString first = QStringLiteral("This desktop does not tell where the pointer is.");
    const QString second = QStringLiteral("Another limit.");
    Screen->Notice(first);
    EXPECT_EQ(Form->StatusText(), status);
    EXPECT_EQ(Form->NoticeText(), first);
    // The newest notice is the one shown.
    Screen->Notice(second);
    EXPECT_EQ(Form->NoticeText(), second);
    EXPECT_EQ(Form->StatusText(), status);

    // The readout goes on below it.
    Screen->SetCursorPos({100, 200});
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:01, g:02, b:03; x=100, y=200;");
    EXPECT_EQ(Form->NoticeText(), second);

    // Stopping keeps it; the next start begins afresh.
    Form->BitBtn1Click();
    EXPECT_EQ(Form->NoticeText(), second);
    Form->BitBtn1Click();
    EXPECT_TRUE(Form->NoticeText().isEmpty());
    Form->BitBtn1Click();
}

// A notice is shown whole, however long: wrapped over as many lines as it
// needs, which the picture gives up while it is shown; the window keeps its
// size. The desktop ending the sharing is the newest notice and the one shown.
TEST_F(DesktopScreenTest, TheNewestNoticeIsShownWhole)
{
    const QSize window = Form->size();
    const QRect picture = Form->Image1->geometry();
    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    Screen->Notice(platform::FocusOnlyNotice());
    const QLabel *notice = Form->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), platform::FocusOnlyNotice());
    EXPECT_TRUE(notice->wordWrap());
    // All of its lines fit, and the picture begins below them.
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    EXPECT_GT(notice->height(), 2 * notice->fontMetrics().lineSpacing());
    EXPECT_GT(Form->Image1->y(), notice->geometry().bottom());
    EXPECT_EQ(Form->Image1->geometry().bottom(), picture.bottom());
    EXPECT_EQ(Form->size(), window);
    // The next tick captures for the smaller picture.
    Form->Timer1Timer();
    EXPECT_EQ(Form->Image1->Picture().size(), Form->Image1->size());

    Screen->End();
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Form->NoticeText(), "The desktop ended the screen sharing.");
    EXPECT_EQ(notice->text(), "The desktop ended the screen sharing.");
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));

    // Gone with the next start: the picture has its room back.
    Form->BitBtn1Click();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(Form->Image1->geometry(), picture);
    EXPECT_EQ(Form->size(), window);
    Form->BitBtn1Click();
}

TEST_F(DesktopScreenTest, NoPictureYetLeavesPictureAndReadout)
{
    Screen->SetHasPicture(false);
    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    const QImage picture = Form->Image1->Picture();
    for (int i = 0; i < 3; ++i)
        Form->Timer1Timer();
    // A move the screen reports (a stream's metadata may come without a
    // picture, or outlive it) leaves the readout too.
    Screen->MovePointer({100, 200});
    EXPECT_TRUE(Form->StatusText().isEmpty());
    EXPECT_TRUE(Form->Image1->Picture() == picture);

    Screen->SetHasPicture(true);
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:01, g:02, b:03; x=100, y=200;");
    EXPECT_FALSE(Form->Image1->Picture() == picture);
}

// A desktop that sends no picture for seconds after the user said yes: the
// notice says that Glimra waits for it, and goes when the picture comes.
TEST_F(DesktopScreenTest, ALatePictureIsWaitedForAloud)
{
    Screen->SetHasPicture(false);
    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    EXPECT_TRUE(Form->NoticeText().isEmpty());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Form->NoticeText() == TMagniForm::WaitingForPictureNotice(); },
                        TMagniForm::PictureWaitMs + 2000));
    Screen->SetHasPicture(true);
    Form->Timer1Timer();
    EXPECT_TRUE(Form->NoticeText().isEmpty()) << Form->NoticeText().toStdString();

    // Stopped before the wait is over: no notice comes.
    Form->BitBtn1Click();
    Screen->SetHasPicture(false);
    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    Form->BitBtn1Click();
    QTest::qWait(TMagniForm::PictureWaitMs + 300);
    EXPECT_TRUE(Form->NoticeText().isEmpty()) << Form->NoticeText().toStdString();
}

// The desktop says its shared screen shows no pointer (it went onto a
// monitor that is not shared, or is hidden): the readout keeps its last
// reading with a notice saying why, and F10, Shift+F11 and Ctrl+C act on
// nothing and say so; all is as before once the pointer is back.
TEST_F(DesktopScreenTest, APointerOutsideTheSharedScreenIsSaidAndNotActedOn)
{
    Screen->SetKnowsPointer(true);
    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    Screen->MovePointer({100, 200});
    Form->Timer1Timer();
    const QString reading = Form->StatusText();
    ASSERT_EQ(reading.toStdString(), " r:01, g:02, b:03; x=100, y=200;");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    Screen->SetNoPointer(true);
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText(), reading);
    EXPECT_EQ(Form->NoticeText().toStdString(), "The pointer is outside the shared screen.");
    const struct {
        const char *what;
        std::function<void()> press;
        const char *notice;
    } keys[] = {
        {"F10", [&] { Keys->Press(platform::KeyF10); },
         "The pointer is outside the shared screen. F10 set no reference point."},
        {"Shift+F11", [&] { Keys->Press(platform::KeyF11, platform::ShiftModifier); },
         "The pointer is outside the shared screen. Nothing was copied."},
        {"Ctrl+C", [&] { Form->FormShortcut(Qt::Key_C, Qt::ControlModifier); },
         "The pointer is outside the shared screen. Nothing was copied."},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.what);
        k.press();
        EXPECT_EQ(RefPoint, QPoint(0, 0));
        EXPECT_EQ(ClipboardText().toStdString(), "before");
        EXPECT_TRUE(Form->ColourHistory().Colours().empty());
        EXPECT_EQ(Form->NoticeText().toStdString(), k.notice);
        Form->Timer1Timer();
        EXPECT_EQ(Form->StatusText(), reading);
    }

    Screen->SetNoPointer(false);
    Screen->MovePointer({101, 200});
    Form->Timer1Timer();
    EXPECT_TRUE(Form->NoticeText().isEmpty()) << Form->NoticeText().toStdString();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:12, g:AB, b:00; x=101, y=200;");
    Keys->Press(platform::KeyF11, platform::ShiftModifier);
    EXPECT_EQ(ClipboardText().toStdString(), "#12AB00");
}

// A pixel that cannot be read shows FF, FF, FF as always, but the copy key
// puts no white on the clipboard: nothing is copied and the notice says why.
TEST_F(DesktopScreenTest, AnUnreadablePixelIsNotCopiedAsWhite)
{
    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    Screen->SetUnreadable(true);
    Form->Timer1Timer();
    ASSERT_TRUE(Form->StatusText().startsWith(" r:FF, g:FF, b:FF;"))
        << Form->StatusText().toStdString();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Keys->Press(platform::KeyF11, platform::ShiftModifier);
    EXPECT_EQ(ClipboardText().toStdString(), "before");
    EXPECT_EQ(Form->NoticeText().toStdString(),
              "The pixel under the pointer cannot be read: nothing was copied.");
    EXPECT_TRUE(Form->ColourHistory().Colours().empty());
}

// A picture within the wait: no notice at all.
TEST_F(DesktopScreenTest, APromptPictureNeedsNoNotice)
{
    Screen->SetHasPicture(false);
    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    Screen->SetHasPicture(true);
    Form->Timer1Timer();
    QTest::qWait(TMagniForm::PictureWaitMs + 300);
    EXPECT_TRUE(Form->NoticeText().isEmpty()) << Form->NoticeText().toStdString();
}

TEST_F(DesktopScreenTest, WithoutGlobalShortcutsTheKeysWorkWithTheFocus)
{
    Keys->SetGlobal(false);
    QWindow *window = Form->windowHandle();
    // Not tracking: the keys are the window's own.
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_TRUE(Form->NoticeText().isEmpty());

    Form->BitBtn1Click();
    ASSERT_TRUE(Tracking());
    EXPECT_TRUE(AllKeysRegistered(true));
    EXPECT_EQ(Form->NoticeText(), platform::FocusOnlyNotice());
    EXPECT_TRUE(Form->StatusText().isEmpty());

    // Pressed in another program, they do nothing here.
    Keys->Press(platform::KeyF10);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    // With a modifier they are not the hot keys.
    QTest::keyClick(window, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_EQ(RefPoint, QPoint(0, 0));

    Screen->SetCursorPos({300, 200});
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_EQ(RefPoint, QPoint(300, 200));
    QTest::keyClick(window, Qt::Key_F11);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");

    // Stopped: F10 is no hot key any more; the notice is said once a run.
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    Form->BitBtn1Click();
    EXPECT_TRUE(Form->NoticeText().isEmpty());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(Tracking());
}

}  // namespace
