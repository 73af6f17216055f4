// The picture following the keyboard focus and the caret, drawing every move,
// and the zoom keys, in the real window on the in-memory screen with the
// in-memory focus watch.

#include "Capture.h"
#include "Controls.h"
#include "Follow.h"
#include "Inspector.h"
#include "Unit2.h"
#include "ViewMarks.h"
#include "WindowFixture.h"
#include "a11y/AtspiFocusWatch.h"

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QMenu>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

using Kind = platform::TFocusMove::Kind;

// The entry captioned `text` in `menu` or any of its submenus.
QAction *FindEntry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text || a->text().startsWith(text + QLatin1Char('\t')))
            return a;
        if (a->menu())
            if (QAction *inner = FindEntry(a->menu(), text))
                return inner;
    }
    return nullptr;
}

class FollowWindowTest : public WindowFixture {
public:
    void SetUp() override
    {
        ShowPatternWindow();
        Screen->SetTracksChanges(true);
        Form->SetClock([this] { return Now * 1000; });
    }

    void Follow(TFollow follow, bool everyMove = false)
    {
        TPictureView view = Form->View();
        view.follow = follow;
        view.everyMove = everyMove;
        Form->SetView(view);
    }

    // The screen pixels the picture shows at the current factor.
    QSize Area() const
    {
        const QSize size = Form->Image1->DeviceSize();
        const TCaptureGeometry g = CaptureGeometry(size.width(), size.height(), MagFactor, {});
        return {g.w, g.h};
    }

    // Whether the picture's top left pixel is the screen's at the top left
    // of the area captured around `centre`: the picture is of that area.
    bool PictureAround(QPoint centre) const
    {
        const QSize size = Form->Image1->Picture().size();
        const TCaptureGeometry g = CaptureGeometry(size.width(), size.height(), MagFactor, centre);
        const QImage screen = PatternScreen(800, 600);
        return Form->Image1->Picture().pixel(0, 0) == screen.pixel(g.origin);
    }

    int64_t Now = 0;  // ms on the window's clock
};

// Where the keyboard is, and where the picture then centres.
struct TKeyboardCase {
    const char *name;
    std::vector<platform::TFocusMove> moves;
    QPoint centre;
};

class KeyboardCentreTest : public FollowWindowTest,
                           public testing::WithParamInterface<TKeyboardCase> {};

// The picture centres on the box within one tick; the status line keeps
// reading the pixel under the pointer.
TEST_P(KeyboardCentreTest, PictureCentresOnTheKeyboardWithinATick)
{
    Follow(TFollow::Keyboard);
    ASSERT_TRUE(Watch->Started());
    Form->BitBtn1Click();
    Form->Timer1Timer();
    EXPECT_EQ(Form->CaptureCentre(), QPoint(500, 400));
    for (const platform::TFocusMove &move : GetParam().moves)
        ASSERT_TRUE(Watch->Move(move.kind, move.box));
    Form->Timer1Timer();
    EXPECT_EQ(Form->CaptureCentre(), GetParam().centre);
    EXPECT_TRUE(PictureAround(GetParam().centre));
    EXPECT_TRUE(Form->StatusText().contains(QStringLiteral("x=500, y=400;")))
        << Form->StatusText().toStdString();
    Form->BitBtn1Click();
}

INSTANTIATE_TEST_SUITE_P(Follow, KeyboardCentreTest,
                         testing::Values(TKeyboardCase{"FocusedBoxCentre",
                                                       {{Kind::Focus, QRect(100, 100, 40, 20)}},
                                                       {120, 110}},
                                         TKeyboardCase{"CaretBeatsFocus",
                                                       {{Kind::Focus, QRect(100, 100, 200, 30)},
                                                        {Kind::Caret, QRect(150, 105, 8, 16)}},
                                                       {154, 113}},
                                         // 97 × 89 screen pixels at factor 2: the part of the box
                                         // that fits at its left and top.
                                         TKeyboardCase{"LargeBoxShowsItsTopLeftPart",
                                                       {{Kind::Focus, QRect(10, 20, 600, 400)}},
                                                       {10 + 96 / 2, 20 + 88 / 2}},
                                         TKeyboardCase{"ClampedIntoTheScreen",
                                                       {{Kind::Focus, QRect(780, 590, 100, 100)}},
                                                       {799, 599}},
                                         TKeyboardCase{"FocusElsewhereForgetsTheCaret",
                                                       {{Kind::Caret, QRect(150, 105, 8, 16)},
                                                        {Kind::Focus, QRect(300, 300, 40, 20)}},
                                                       {320, 310}}),
                         [](const testing::TestParamInfo<TKeyboardCase> &info) {
                             return info.param.name;
                         });

TEST_F(FollowWindowTest, AreaAtFactorTwoIsWhatTheCasesAssume) { EXPECT_EQ(Area(), QSize(96, 88)); }

// Following the keyboard, the read pixel's marks stay on the pointer's pixel
// where it lies in the picture, not at the picture's centre.
TEST_F(FollowWindowTest, MarksStayOnThePointersPixel)
{
    Form->RadioGroup1->SetItemIndex(3);
    ASSERT_EQ(MagFactor, 4);
    TPictureView view = Form->View();
    view.marks.mark = true;
    view.marks.crosshair = true;
    view.follow = TFollow::Keyboard;
    Form->SetView(view);
    Form->BitBtn1Click();
    ASSERT_TRUE(Watch->Move(Kind::Focus, QRect(480, 385, 20, 20)));
    Form->Timer1Timer();
    ASSERT_EQ(Form->CaptureCentre(), QPoint(490, 395));
    const QSize size = Form->Image1->Picture().size();
    const auto marksAround = [&](QPoint centre) {
        const TCaptureGeometry g = CaptureGeometry(size.width(), size.height(), 4, centre);
        return view::ViewMarks(view.marks, QRect(g.origin, QSize(g.w, g.h)), size, 4, false,
                               QPoint(500, 400));
    };
    const view::TViewMarks expected = marksAround({490, 395});
    ASSERT_FALSE(expected.shade.empty());
    ASSERT_NE(expected, marksAround({500, 400}));
    const TImage::TMarks shown = Form->Image1->OnMarks(size);
    EXPECT_EQ(shown.shade, expected.shade);
    EXPECT_EQ(shown.lines, expected.lines);
    Form->BitBtn1Click();
}

// "Pointer, focus and caret": a pointer move takes the picture back at once,
// a focus change takes it once the pointer has rested for a second.
TEST_F(FollowWindowTest, WhicheverMovedLast)
{
    Follow(TFollow::Both);
    Form->BitBtn1Click();
    Form->Timer1Timer();  // the pointer seen at 0
    Now = 100;
    Watch->Move(Kind::Focus, QRect(100, 100, 40, 20));
    Form->Timer1Timer();
    EXPECT_EQ(Form->CaptureCentre(), QPoint(500, 400));
    Now = 999;
    Form->Timer1Timer();
    EXPECT_EQ(Form->CaptureCentre(), QPoint(500, 400));
    Now = 1000;
    Form->Timer1Timer();
    EXPECT_EQ(Form->CaptureCentre(), QPoint(120, 110));

    Now = 1500;
    Screen->MovePointer({510, 400});
    Form->Timer1Timer();
    EXPECT_EQ(Form->CaptureCentre(), QPoint(510, 400));

    Now = 1600;
    Watch->Move(Kind::Caret, QRect(130, 100, 8, 16));
    Form->Timer1Timer();
    EXPECT_EQ(Form->CaptureCentre(), QPoint(510, 400));
    Now = 2500;
    Form->Timer1Timer();
    EXPECT_EQ(Form->CaptureCentre(), QPoint(134, 108));
    Form->BitBtn1Click();
}

// A focus move wakes a resting window and shows at once; with nothing
// moving it rests as it does following the pointer.
TEST_F(FollowWindowTest, AFocusMoveWakesARestingWindow)
{
    Follow(TFollow::Keyboard);
    Form->BitBtn1Click();
    Watch->Move(Kind::Focus, QRect(100, 100, 40, 20));
    ASSERT_TRUE(TickUntilResting());
    EXPECT_EQ(Form->CaptureCentre(), QPoint(120, 110));
    const int reads = Screen->Reads();
    Watch->Move(Kind::Focus, QRect(300, 200, 40, 20));
    EXPECT_EQ(Form->Timer1->interval(), 200);
    EXPECT_EQ(Form->CaptureCentre(), QPoint(320, 210));
    // The picture's area, and the pointer's pixel outside it.
    EXPECT_EQ(Screen->Reads() - reads, 2);
    EXPECT_TRUE(TickUntilResting());
    Form->BitBtn1Click();
}

// With "Pointer" the watch never runs, its moves reach nothing, and each
// tick reads the screen once, as without a watch.
TEST_F(FollowWindowTest, PointerChangesNothing)
{
    EXPECT_EQ(Form->View().follow, TFollow::Pointer);
    EXPECT_FALSE(Form->View().everyMove);
    Form->BitBtn1Click();
    EXPECT_FALSE(Watch->Started());
    EXPECT_FALSE(Watch->Move(Kind::Focus, QRect(100, 100, 40, 20)));
    for (int i = 0; i < 3; ++i) {
        Screen->MovePointer(QPoint(400 + i, 300));
        EXPECT_FALSE(Form->MoveDrawDue());
        const int reads = Screen->Reads();
        Form->Timer1Timer();
        EXPECT_EQ(Screen->Reads() - reads, 1);
        EXPECT_EQ(Form->CaptureCentre(), QPoint(400 + i, 300));
    }
    EXPECT_TRUE(TickUntilResting());
    EXPECT_EQ(Watch->Starts(), 0);
    Form->BitBtn1Click();
}

// "Follow every move": a move draws at once, the moves within a frame of it
// once when the frame ends, and at rest nothing more is drawn. Each move
// reads its pixel for the readout, as without it; a draw reads the area.
TEST_F(FollowWindowTest, EveryMoveDrawsAtOnceAtMostOnceAFrame)
{
    Follow(TFollow::Pointer, true);
    Form->BitBtn1Click();
    Form->Timer1Timer();
    int reads = Screen->Reads();
    Now = 100;
    Screen->MovePointer({510, 400});
    EXPECT_EQ(Screen->Reads() - reads, 1 + 1);
    EXPECT_EQ(Form->CaptureCentre(), QPoint(510, 400));
    reads = Screen->Reads();
    Now = 105;
    Screen->MovePointer({520, 400});
    Now = 110;
    Screen->MovePointer({530, 400});
    EXPECT_EQ(Screen->Reads() - reads, 2);
    EXPECT_TRUE(Form->MoveDrawDue());
    EXPECT_EQ(Form->CaptureCentre(), QPoint(510, 400));
    Now = 117;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->MoveDrawDue(); }, 1000));
    EXPECT_EQ(Screen->Reads() - reads, 2 + 1);
    EXPECT_EQ(Form->CaptureCentre(), QPoint(530, 400));
    // At rest: the ticks rest the window as they do without it.
    EXPECT_FALSE(Form->MoveDrawDue());
    reads = Screen->Reads();
    EXPECT_TRUE(TickUntilResting());
    EXPECT_EQ(Screen->Reads(), reads);
    Form->BitBtn1Click();
}

// Off, a move is drawn by the next tick, not at once: the move reads its
// pixel only.
TEST_F(FollowWindowTest, WithoutEveryMoveTheTickDraws)
{
    Form->BitBtn1Click();
    Form->Timer1Timer();
    const int reads = Screen->Reads();
    Screen->MovePointer({510, 400});
    EXPECT_EQ(Screen->Reads() - reads, 1);
    EXPECT_FALSE(Form->MoveDrawDue());
    EXPECT_EQ(Form->CaptureCentre(), QPoint(500, 400));
    Form->Timer1Timer();
    EXPECT_EQ(Screen->Reads() - reads, 2);
    EXPECT_EQ(Form->CaptureCentre(), QPoint(510, 400));
    Form->BitBtn1Click();
}

// The choice in the picture's menu, the status line's menu and the
// Inspector is one state.
TEST_F(FollowWindowTest, MenusAndInspectorChooseOneState)
{
    std::unique_ptr<QMenu> menu = Form->PictureMenu();
    QAction *keyboard = FindEntry(menu.get(), QStringLiteral("Keyboard focus and caret"));
    ASSERT_TRUE(keyboard);
    EXPECT_TRUE(FindEntry(menu.get(), QStringLiteral("Pointer"))->isChecked());
    keyboard->trigger();
    EXPECT_EQ(Form->View().follow, TFollow::Keyboard);
    EXPECT_TRUE(Watch->Started());

    menu = Form->PictureMenu();
    EXPECT_TRUE(FindEntry(menu.get(), QStringLiteral("Keyboard focus and caret"))->isChecked());
    QAction *everyMove = FindEntry(menu.get(), QStringLiteral("Follow every move"));
    ASSERT_TRUE(everyMove);
    EXPECT_FALSE(everyMove->isChecked());
    everyMove->trigger();
    EXPECT_TRUE(Form->View().everyMove);

    Form->ToggleInspector();
    TInspector *inspector = Form->Inspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->FollowBox->currentIndex(), int(TFollow::Keyboard));
    EXPECT_TRUE(inspector->EveryMoveBox->isChecked());
    inspector->FollowBox->setCurrentIndex(int(TFollow::Both));
    EXPECT_EQ(Form->View().follow, TFollow::Both);
    inspector->EveryMoveBox->setChecked(false);
    EXPECT_FALSE(Form->View().everyMove);

    // The status line's menu, as it opens.
    bool chosen = false;
    WhenOpen([&](QWidget *w) {
        auto *popup = qobject_cast<QMenu *>(w);
        if (QAction *pointer = popup ? FindEntry(popup, QStringLiteral("Pointer")) : nullptr) {
            chosen = pointer->isEnabled() && !pointer->isChecked();
            pointer->trigger();
        }
        if (w)
            w->close();
    });
    Form->StatusBar1ContextPopup({5, 5});
    EXPECT_TRUE(chosen);
    EXPECT_EQ(Form->View().follow, TFollow::Pointer);
    EXPECT_EQ(inspector->FollowBox->currentIndex(), int(TFollow::Pointer));
    EXPECT_FALSE(Watch->Started());
    Form->ToggleInspector();
}

// Where the desktop cannot tell where the focus is, the keyboard's entries
// are greyed with the reason, and the picture follows the pointer.
TEST_F(FollowWindowTest, UnavailableEntriesAreGreyedWithTheReason)
{
    const QString why = platform::FocusOnWaylandText();
    Watch->SetUnavailable(why);
    std::unique_ptr<QMenu> menu = Form->PictureMenu();
    for (const QString &caption : FollowCaptions()) {
        SCOPED_TRACE(caption.toStdString());
        QAction *entry = FindEntry(menu.get(), caption);
        ASSERT_TRUE(entry);
        const bool pointer = caption == FollowCaption(TFollow::Pointer);
        EXPECT_EQ(entry->isEnabled(), pointer);
        EXPECT_EQ(entry->toolTip() == why, !pointer);
    }
    Follow(TFollow::Keyboard);
    EXPECT_EQ(Form->View().follow, TFollow::Pointer);
    EXPECT_FALSE(Watch->Started());

    Form->ToggleInspector();
    auto *model = qobject_cast<QStandardItemModel *>(Form->Inspector()->FollowBox->model());
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->item(int(TFollow::Pointer))->isEnabled());
    for (TFollow follow : {TFollow::Keyboard, TFollow::Both}) {
        EXPECT_FALSE(model->item(int(follow))->isEnabled());
        EXPECT_EQ(model->item(int(follow))->toolTip(), why);
    }
    Form->ToggleInspector();
}

// Where the desktop's accessibility is off, following the keyboard switches
// it on and says so; going back to the pointer switches it off.
TEST_F(FollowWindowTest, AccessibilityIsSwitchedOnForAsLongAsFollowed)
{
    Watch->SetAccessibilityOff();
    Follow(TFollow::Keyboard);
    EXPECT_TRUE(Watch->AccessibilityOn());
    EXPECT_EQ(Form->NoticeText(), platform::AccessibilitySwitchedOnText());
    Follow(TFollow::Both);
    EXPECT_EQ(Watch->Starts(), 1);
    Follow(TFollow::Pointer);
    EXPECT_FALSE(Watch->Started());
    EXPECT_FALSE(Watch->AccessibilityOn());
}

// Ctrl+Alt+= and Ctrl+Alt+minus from another program step the factor as the
// wheel does, while tracking; stopped they are not registered.
TEST_F(FollowWindowTest, ZoomKeysStepTheFactor)
{
    constexpr uint32_t held = platform::ControlModifier | platform::AltModifier;
    Keys->Press(platform::KeyEqual, held);
    EXPECT_EQ(MagFactor, 2);
    Form->BitBtn1Click();
    const struct {
        uint32_t key;
        int factor;
    } steps[] = {{platform::KeyEqual, 3}, {platform::KeyEqual, 4}, {platform::KeyEqual, 8},
                 {platform::KeyMinus, 4}, {platform::KeyMinus, 3}, {platform::KeyMinus, 2},
                 {platform::KeyMinus, 1}, {platform::KeyMinus, 1}};
    for (const auto &step : steps) {
        Keys->Press(step.key, held);
        EXPECT_EQ(MagFactor, step.factor);
    }
    for (int i = 0; i < 8; ++i)
        Keys->Press(platform::KeyEqual, held);
    EXPECT_EQ(MagFactor, 64);
    // Without both modifiers the key is not Glimra's.
    Keys->Press(platform::KeyMinus, platform::ControlModifier);
    EXPECT_EQ(MagFactor, 64);
    Form->BitBtn1Click();
    EXPECT_FALSE(Keys->IsRegistered(TMagniForm::HotKeyZoomIn));
    EXPECT_FALSE(Keys->IsRegistered(TMagniForm::HotKeyZoomOut));
}

}  // namespace
