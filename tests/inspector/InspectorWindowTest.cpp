// The Inspector beside the magnifier window on the offscreen platform, over
// an in-memory screen: opening and closing, following the ticks and the
// reference point, the reads a tick costs, the copies and the history, the
// spacing over the picture and the exported palette.

#include "BlockingFolder.h"
#include "ColourName.h"
#include "Controls.h"
#include "GimpPalette.h"
#include "Inspector.h"
#include "MouseHook.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// Every file under `folder`, by path relative to it.
QSet<QString> FilesUnder(const QString &folder)
{
    QSet<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

bool HasColour(const QImage &image, QRgb colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if ((rgb.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

constexpr QRgb OverlayColour = 0xFF00FF;

class InspectorWindowTest : public WindowFixture {
public:
    void SetUp() override { ShowPatternWindow(); }

    TInspector *Open()
    {
        if (!Form->InspectorOpen())
            Form->ToggleInspector();
        return Form->Inspector();
    }

    // A drawing tick with the pointer at `p`; the screen reads it made.
    int TickAt(QPoint p)
    {
        Screen->SetCursorPos(p);
        const int before = Screen->Reads();
        Form->Timer1Timer();
        return Screen->Reads() - before;
    }

    QString Row(TInspectorRow row) const { return Form->Inspector()->RowText(row); }
    std::string RowText(TInspectorRow row) const { return Row(row).toStdString(); }
};

TEST_F(InspectorWindowTest, CtrlIAndTheStatusLineMenuOpenAndCloseIt)
{
    EXPECT_EQ(Form->Inspector(), nullptr);
    Press(Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(Form->InspectorOpen());
    TInspector *inspector = Form->Inspector();
    EXPECT_TRUE(inspector->windowFlags() & Qt::Tool);
    EXPECT_TRUE(inspector->windowFlags() & Qt::WindowStaysOnTopHint);
    Press(Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(Form->InspectorOpen());

    // The entry of the status line's menu, checked while open.
    for (bool open : {false, true}) {
        bool checked = !open;
        WhenOpen([&](QWidget *w) {
            auto *menu = qobject_cast<QMenu *>(w);
            ASSERT_TRUE(menu);
            QAction *entry = menu->actions().constLast();
            EXPECT_EQ(entry->text().toStdString(), "Inspector\tCtrl+I");
            checked = entry->isChecked();
            entry->trigger();
            menu->close();
        });
        const QPoint at(30, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Form->StatusBar1->mapToGlobal(at));
        QApplication::sendEvent(Form->StatusBar1, &event);
        EXPECT_EQ(checked, open);
        EXPECT_EQ(Form->InspectorOpen(), !open);
    }
    ASSERT_FALSE(Form->InspectorOpen());
    // Its own Ctrl+I and its close button close it as well.
    Open();
    QApplication::setActiveWindow(inspector);
    QTest::keyClick(inspector, Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(Form->InspectorOpen());
    Open();
    inspector->close();
    EXPECT_FALSE(Form->InspectorOpen());
    // The window itself is as it was.
    EXPECT_EQ(Form->size(), TMagniForm::DesignedClientSize);
    EXPECT_EQ(Form->Inspector(), inspector);
}

TEST_F(InspectorWindowTest, ReadsOfADrawingTick)
{
    // The tick reads the captured area once; open, the Inspector adds its
    // two spacing lines and the reference pixel, nothing when closed.
    struct Case {
        const char *what;
        bool open, spacing;
        QPoint ref;
        int reads;
    } cases[] = {
        {"never opened", false, true, {}, 1},
        {"open", true, true, {}, 3},
        {"open without spacing", true, false, {}, 1},
        {"open with a reference point", true, true, {10, 10}, 4},
        {"open without spacing, with a reference point", true, false, {10, 10}, 2},
        {"closed again", false, true, {10, 10}, 1},
    };
    int step = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.open != Form->InspectorOpen())
            Form->ToggleInspector();
        if (Form->Inspector())
            Form->Inspector()->SpacingBox->setChecked(c.spacing);
        RefPoint = c.ref;
        EXPECT_EQ(TickAt(QPoint(400 + ++step, 300)), c.reads);
    }
    // The status line is the one it always was.
    EXPECT_EQ(Form->StatusText().toStdString(), " r:96, g:2C, b:C2; x=406, y=300; Dx=396; Dy=290;");
}

TEST_F(InspectorWindowTest, RowsFollowTheTicksAndReadAloud)
{
    TInspector *inspector = Open();
    // Opened after a readout, it shows it at once.
    TickAt({500, 400});
    EXPECT_EQ(RowText(TInspectorRow::Hex), "#F49084");
    EXPECT_EQ(RowText(TInspectorRow::Rgb), "rgb(244, 144, 132)");
    const uint32_t colour = ColourOf(0xF4, 0x90, 0x84);
    for (TNotation n : AllNotations) {
        EXPECT_EQ(Row(TInspectorRow(int(n))), ColourNotation(colour, n));
        QPushButton *row = inspector->Row(TInspectorRow(int(n)));
        EXPECT_TRUE(row->isEnabled());
        EXPECT_TRUE(row->accessibleName().endsWith(row->text()))
            << row->accessibleName().toStdString();
    }
    EXPECT_EQ(inspector->Row(TInspectorRow::Hex)->accessibleName().toStdString(), "Hex: #F49084");
    // Without a reference point its rows are empty and cannot be clicked.
    for (TInspectorRow row :
         {TInspectorRow::Reference, TInspectorRow::Contrast, TInspectorRow::Distance}) {
        EXPECT_TRUE(Row(row).isEmpty());
        EXPECT_FALSE(inspector->Row(row)->isEnabled());
    }
    TickAt({10, 20});
    EXPECT_EQ(RowText(TInspectorRow::Hex), "#0A141E");
    EXPECT_EQ(Row(TInspectorRow::Hsl), ColourNotation(ColourOf(10, 20, 30), TNotation::Hsl));
    // A readout without a tick (the pointer over the picture while stopped).
    Form->UpdatePixelInfo(QPoint(1, 2));
    EXPECT_EQ(RowText(TInspectorRow::Hex), "#010203");
}

TEST_F(InspectorWindowTest, SampleMeansAndTheirReads)
{
    TInspector *inspector = Open();
    inspector->SpacingBox->setChecked(false);
    struct Case {
        int size, factorIndex;
        QPoint at;
        const char *hex;
        int reads;
    } cases[] = {
        // Red wraps from 255 to 0 at x = 256: the mean is not the centre.
        {3, 1, {255, 100}, "#AA6463", 1},
        // At the corner 2 × 2 of 3 × 3 are on the screen.
        {3, 1, {0, 0}, "#010101", 1},
        {1, 1, {255, 100}, "#FF6463", 1},
        // At factor 64 the captured area is smaller than 9 × 9: the sample
        // is read after the picture.
        // Red 251..255 and 0..3: 1271 / 9 = 141.2.
        {9, 7, {255, 100}, "#8D6463", 2},
        {9, 1, {255, 100}, "#8D6463", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.at.x() << "," << c.at.y());
        inspector->SampleSize->setCurrentIndex(inspector->SampleSize->findData(c.size));
        Form->RadioGroup1->SetItemIndex(c.factorIndex);
        Screen->SetCursorPos({0, 599});
        Form->Timer1Timer();
        EXPECT_EQ(TickAt(c.at), c.reads);
        EXPECT_EQ(RowText(TInspectorRow::Hex), c.hex);
        // The status line keeps the single pixel.
        const QString red = QStringLiteral("%1").arg(c.at.x() & 0xFF, 2, 16, QLatin1Char('0'));
        EXPECT_TRUE(Form->StatusText().startsWith(QStringLiteral(" r:%1,").arg(red.toUpper())));
    }
}

TEST_F(InspectorWindowTest, ContrastWithTheReferencePointReadLive)
{
    Screen->Draw(QRect(100, 100, 10, 10), Qt::red);
    Screen->Draw(QRect(300, 300, 10, 10), Qt::blue);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    Open();
    Screen->SetCursorPos({105, 105});
    Keys->Press(platform::KeyF10);
    ASSERT_EQ(RefPoint, QPoint(105, 105));
    TickAt({305, 305});
    EXPECT_EQ(RowText(TInspectorRow::Reference), "#FF0000");
    EXPECT_EQ(RowText(TInspectorRow::Contrast),
              "2.14:1  AA fail · AA large fail · AAA fail · AAA large fail");
    EXPECT_EQ(RowText(TInspectorRow::Distance), "Dx=200; Dy=200; 282.84 px at 315°");
    // F10 put the reference colour into the history.
    ASSERT_FALSE(Form->ColourHistory().Colours().empty());
    EXPECT_EQ(Form->ColourHistory().Colours().front(), ColourOf(255, 0, 0));

    // The screen under the reference point changes: the next tick reads it.
    Screen->Draw(QRect(100, 100, 10, 10), Qt::white);
    TickAt({306, 305});
    EXPECT_EQ(RowText(TInspectorRow::Reference), "#FFFFFF");
    EXPECT_EQ(RowText(TInspectorRow::Contrast),
              "8.59:1  AA pass · AA large pass · AAA pass · AAA large pass");
    Keys->Press(platform::KeyF11);
    TickAt({305, 305});
    EXPECT_TRUE(Row(TInspectorRow::Contrast).isEmpty());
}

// With the pointer still and nothing changing under the picture, what the
// Inspector reads further away still changes: the reference pixel and the
// spacing's lines. The next tick shows it, and a resting window wakes for it.
TEST_F(InspectorWindowTest, NothingItReadsGoesStale)
{
    QImage screen(800, 600, QImage::Format_RGB32);
    screen.fill(qRgb(128, 128, 128));
    Screen->SetScreen(screen);
    Screen->SetTracksChanges(true);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    Open();
    Screen->Draw(QRect(100, 100, 10, 10), Qt::red);
    Screen->SetCursorPos({105, 105});
    Keys->Press(platform::KeyF10);
    ASSERT_EQ(RefPoint, QPoint(105, 105));
    TickAt({500, 300});
    ASSERT_EQ(RowText(TInspectorRow::Reference), "#FF0000");
    ASSERT_EQ(Form->Inspector()->Spacing().Width(), 800);

    // Far from the picture, under the reference point and on the spacing's
    // row; the pointer does not move.
    Screen->Draw(QRect(100, 100, 10, 10), Qt::white);
    Screen->Draw(QRect(700, 290, 5, 20), Qt::black);
    TickAt({500, 300});
    EXPECT_EQ(RowText(TInspectorRow::Reference), "#FFFFFF");
    EXPECT_EQ(Form->Inspector()->Spacing().row, (TRun{0, 699}));

    // Resting, the same changes wake the window, and it reads them.
    ASSERT_TRUE(TickUntilResting());
    Screen->Draw(QRect(100, 100, 10, 10), Qt::blue);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return RowText(TInspectorRow::Reference) == "#0000FF"; }, 500));
    ASSERT_TRUE(TickUntilResting());
    Screen->Draw(QRect(700, 290, 5, 20), QColor(128, 128, 128));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->Inspector()->Spacing().Width() == 800; }, 500));
}

// Working the Inspector with the mouse while tracking leaves the reference
// point alone; a press in the magnifier's window still sets one.
TEST_F(InspectorWindowTest, ClicksInTheInspectorAreNoReferencePoint)
{
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    TInspector *inspector = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector));
    Screen->SetCursorPos({105, 105});
    Keys->Press(platform::KeyF10);
    ASSERT_EQ(RefPoint, QPoint(105, 105));
    QWindow *window = inspector->windowHandle();
    const QPoint box = inspector->SpacingBox->mapTo(inspector, QPoint(5, 5));
    QTest::mousePress(window, Qt::LeftButton, {}, box);
    EXPECT_EQ(RefPoint, QPoint(105, 105));
    QTest::mouseRelease(window, Qt::LeftButton, {}, box);
    EXPECT_EQ(RefPoint, QPoint(105, 105));
    QTest::mouseDClick(window, Qt::LeftButton, {}, box);
    EXPECT_EQ(RefPoint, QPoint(105, 105));

    Screen->SetKnowsPointer(true);
    Screen->SetCursorPos({300, 200});
    QTest::mousePress(Form->windowHandle(), Qt::LeftButton, {},
                      Form->Image1->mapTo(Form.get(), QPoint(10, 10)));
    EXPECT_EQ(RefPoint, QPoint(300, 200));
}

// It opens beside the window, on the screen, also with the window at the
// screen's right edge, and again beside it after the window moved.
// Beside the window and wholly on the screen wherever the window is: at
// the left edge, at its designed place, at the bottom right. The suite runs
// this also on a 1920 × 1080 screen scaled by 2, where at the designed place
// neither side has room and the window moves, and on two screens scaled by
// 2 and 1.5 (see CMakeLists.txt).
TEST_F(InspectorWindowTest, OpensBesideTheWindowOnTheScreen)
{
    // On every screen there is (two of different scales in one of the runs).
    for (QScreen *screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect available = screen->availableGeometry();
        const QSize window = Form->frameGeometry().size();
        const struct {
            const char *what;
            QPoint at;
        } places[] = {
            {"at the left edge", available.topLeft()},
            {"at the designed place", available.topLeft() + TMagniForm::DesignedPosition},
            {"at the bottom right",
             available.bottomRight() - QPoint(window.width(), window.height()) + QPoint(1, 1)},
        };
        for (const auto &place : places) {
            SCOPED_TRACE(place.what);
            Form->move(place.at);
            ASSERT_EQ(Form->screen(), screen);
            TInspector *inspector = Open();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector));
            const QRect frame = inspector->frameGeometry(), form = Form->frameGeometry();
            const bool roomForTwo = frame.width() + form.width() + 8 <= available.width() ||
                                    frame.height() + form.height() + 8 <= available.height();
            EXPECT_TRUE(available.contains(frame) || frame.width() > available.width())
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            EXPECT_TRUE(!roomForTwo || !frame.intersects(form))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                << " over " << form.x() << "," << form.y() << " " << form.width() << "x"
                << form.height();
            Form->ToggleInspector();
            ASSERT_FALSE(Form->InspectorOpen());
        }
    }
}

// The spacing reads its lines around the pointer; a span that reaches the
// end of what was read has its whole line read, at once and from then on.
TEST_F(InspectorWindowTest, SpacingReadsWhatItsSpansNeed)
{
    QImage screen(3000, 2000, QImage::Format_RGB32);
    screen.fill(qRgb(128, 128, 128));
    Screen->SetScreen(screen);
    Screen->Draw(QRect(1470, 980, 60, 40), Qt::white);
    TInspector *inspector = Open();
    const auto lines = [&] {
        const std::vector<QRect> areas = inspector->Plan(*Screen, QRect(), {1500, 1000}, {}).along;
        return areas.size() == 2 ? std::pair(areas[0], areas[1]) : std::pair(QRect(), QRect());
    };
    TickAt({1500, 1000});
    EXPECT_EQ(RowText(TInspectorRow::Spacing), "60 × 40; left 30, right 29, up 20, down 19");
    // Near edges: a part of each line is read.
    EXPECT_LE(lines().first.height(), 2 * MinReach + 1);
    EXPECT_LE(lines().second.width(), 2 * MinReach + 1);

    // A flat screen: the first tick finds its part of the lines too short
    // and reads them whole; the next reads them whole at once.
    Screen->Draw(QRect(1470, 980, 60, 40), QColor(128, 128, 128));
    const int first = TickAt({1500, 1001});
    EXPECT_EQ(RowText(TInspectorRow::Spacing),
              "3000 × 2000; left 1500, right 1499, up 1001, down 998");
    EXPECT_EQ(lines().first, QRect(1500, 0, 1, 2000));
    EXPECT_EQ(lines().second, QRect(0, 1000, 3000, 1));
    const int next = TickAt({1500, 1000});
    EXPECT_EQ(RowText(TInspectorRow::Spacing),
              "3000 × 2000; left 1500, right 1499, up 1000, down 999");
    EXPECT_EQ(first, next + 2);
}

// Tracking, the pointer moves onto the Inspector to click a row: the rows,
// what they copy and the history keep the last reading taken elsewhere,
// while the status line reads what is under the pointer, the Inspector's
// own pixels (here drawn where it lies). The magnifier's window likewise.
TEST_F(InspectorWindowTest, OverItsOwnWindowsItKeepsTheReadingTakenElsewhere)
{
    // The windows lie on the screen where Qt says they are, the picture
    // beside the Inspector.
    Screen->SetWindowsInPlace(true);
    Form->move(0, 300);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    TInspector *inspector = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector));
    Screen->Draw(Form->frameGeometry(), QColor(0x40, 0x40, 0x40));
    Screen->Draw(inspector->frameGeometry(), QColor(0xEF, 0xEF, 0xEF));
    TickAt({10, 20});
    ASSERT_EQ(RowText(TInspectorRow::Hex), "#0A141E");

    struct Case {
        const char *what;
        QWidget *over;
        const char *status;
    } cases[] = {
        {"the Inspector's row", inspector->Row(TInspectorRow::Rgb), " r:EF, g:EF, b:EF;"},
        {"the magnifier's picture", Form->Image1, " r:40, g:40, b:40;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer's move over the window, as the pointer hook reports
        // it, then a tick there.
        const QPoint global = c.over->mapToGlobal(QPoint(5, 5));
        MouseHookProc(QEvent::MouseMove, Qt::NoButton, global);
        EXPECT_TRUE(Form->StatusText().startsWith(QString::fromLatin1(c.status)))
            << Form->StatusText().toStdString();
        TickAt(global);
        EXPECT_TRUE(Form->StatusText().startsWith(QString::fromLatin1(c.status)))
            << Form->StatusText().toStdString();
        EXPECT_EQ(RowText(TInspectorRow::Hex), "#0A141E");
        EXPECT_EQ(RowText(TInspectorRow::Rgb), "rgb(10, 20, 30)");
    }
    QTest::mouseClick(inspector->Row(TInspectorRow::Hex), Qt::LeftButton);
    EXPECT_EQ(ClipboardText().toStdString(), "#0A141E");
    ASSERT_FALSE(Form->ColourHistory().Colours().empty());
    EXPECT_EQ(Form->ColourHistory().Colours().front(), ColourOf(10, 20, 30));

    // Away from the program's windows it follows again.
    TickAt({30, 20});
    EXPECT_EQ(RowText(TInspectorRow::Hex), "#1E1432");
}

// Between ticks, while tracking, the rows follow the pointer's pixel at each
// move with no read of their own; the sample, the spacing and the
// reference pixel are read by the tick that follows.
TEST_F(InspectorWindowTest, BetweenTicksTheRowsFollowThePixelAndTheTickReadsTheRest)
{
    QImage screen(800, 600, QImage::Format_RGB32);
    screen.fill(qRgb(128, 128, 128));
    Screen->SetScreen(screen);
    Screen->Draw(QRect(20, 20, 60, 40), Qt::white);
    Screen->Draw(QRect(30, 400, 10, 10), Qt::red);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    TInspector *inspector = Open();
    RefPoint = QPoint(35, 405);
    TickAt({200, 200});
    ASSERT_EQ(RowText(TInspectorRow::Spacing), "800 × 600; left 200, right 599, up 200, down 399");

    const int before = Screen->Reads();
    MouseHookProc(QEvent::MouseMove, Qt::NoButton, QPoint(50, 40));
    EXPECT_EQ(Screen->Reads() - before, 1);  // the status line's pixel
    EXPECT_EQ(RowText(TInspectorRow::Hex), "#FFFFFF");
    EXPECT_EQ(RowText(TInspectorRow::Distance), "Dx=15; Dy=-365; 365.31 px at 87.6°");
    EXPECT_EQ(RowText(TInspectorRow::Contrast),
              "3.99:1  AA fail · AA large pass · AAA fail · AAA large fail");
    EXPECT_EQ(RowText(TInspectorRow::Spacing), "800 × 600; left 200, right 599, up 200, down 399");

    TickAt({50, 40});
    EXPECT_EQ(RowText(TInspectorRow::Hex), "#FFFFFF");
    EXPECT_EQ(RowText(TInspectorRow::Spacing), "60 × 40; left 30, right 29, up 20, down 19");
    // Stopped, no tick follows: a readout reads everything at once.
    Form->BitBtn1Click();
    ASSERT_FALSE(Form->Timer1->isActive());
    inspector->SampleSize->setCurrentIndex(inspector->SampleSize->findData(3));
    Form->UpdatePixelInfo(QPoint(20, 20));
    EXPECT_EQ(RowText(TInspectorRow::Hex), "#B8B8B8");  // 4 white of 9: (4 × 255 + 5 × 128) / 9
    EXPECT_EQ(RowText(TInspectorRow::Spacing), "60 × 40; left 0, right 59, up 0, down 39");
}

// Stopped, the reading is frozen where it was taken: a new sample size,
// tolerance or spacing switch reads again there, at once.
TEST_F(InspectorWindowTest, StoppedASettingReadsAgainAtTheFrozenReading)
{
    // A one-pixel green line; a grey block of 150 × 200 whose left half is
    // two steps lighter: one span at the default tolerance, two at 0.
    QImage screen(800, 600, QImage::Format_RGB32);
    screen.fill(qRgb(0, 0, 0));
    Screen->SetScreen(screen);
    Screen->Draw(QRect(100, 0, 1, 600), QColor(0, 255, 0));
    Screen->Draw(QRect(400, 300, 150, 200), QColor(128, 128, 128));
    Screen->Draw(QRect(400, 300, 75, 200), QColor(130, 130, 130));
    TInspector *inspector = Open();
    struct Case {
        const char *what;
        QPoint at;
        std::function<void()> change;
        TInspectorRow row;
        const char *before, *after;
    } cases[] = {
        {"sample 1 × 1 to 9 × 9 on the line",
         {100, 50},
         [&] { inspector->SampleSize->setCurrentIndex(inspector->SampleSize->findData(9)); },
         TInspectorRow::Hex,
         "#00FF00",
         "#001C00"},  // 9 × 255 / 81 = 28.3
        {"tolerance 4 to 0 in the block",
         {500, 400},
         [&] { inspector->Tolerance->setValue(0); },
         TInspectorRow::Spacing,
         "150 × 200; left 100, right 49, up 100, down 99",
         "75 × 200; left 25, right 49, up 100, down 99"},
        {"spacing off and on again in the block",
         {500, 400},
         [&] {
             inspector->SpacingBox->setChecked(false);
             inspector->Tolerance->setValue(0);
             inspector->SpacingBox->setChecked(true);
         },
         TInspectorRow::Spacing,
         "150 × 200; left 100, right 49, up 100, down 99",
         "75 × 200; left 25, right 49, up 100, down 99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        inspector->SampleSize->setCurrentIndex(0);
        inspector->SpacingBox->setChecked(true);
        inspector->Tolerance->setValue(DefaultTolerance);
        Form->BitBtn1Click();
        ASSERT_TRUE(Form->Timer1->isActive());
        TickAt(c.at);
        ASSERT_EQ(RowText(c.row), c.before);
        // Esc; the pointer goes elsewhere, as it does to reach the setting.
        Keys->Press(platform::KeyEscape);
        ASSERT_FALSE(Form->Timer1->isActive());
        Screen->SetCursorPos({700, 100});
        const QString status = Form->StatusText();
        c.change();
        EXPECT_EQ(RowText(c.row), c.after);
        EXPECT_EQ(Form->StatusText(), status);
    }
}

TEST_F(InspectorWindowTest, CopiesAndTheHistory)
{
    Screen->Draw(QRect(300, 300, 10, 10), Qt::blue);
    Form->BitBtn1Click();
    TInspector *inspector = Open();
    TickAt({305, 305});
    // A click on a row copies what it shows, to both selections.
    QTest::mouseClick(inspector->Row(TInspectorRow::Oklch), Qt::LeftButton);
    EXPECT_EQ(ClipboardText().toStdString(), "oklch(45.20% 0.3132 264.05)");
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(ClipboardText(QClipboard::Selection).toStdString(),
                  "oklch(45.20% 0.3132 264.05)");
    }
    // Ctrl+C elsewhere, then Shift+F11 on the blue again (moved to the
    // front, not added twice), a row click on the same blue (no repeat of
    // the newest) and Ctrl+Shift+C.
    TickAt({10, 20});
    QApplication::setActiveWindow(Form.get());
    Form->FormShortcut(Qt::Key_C, Qt::ControlModifier);
    Screen->SetCursorPos({301, 301});
    Keys->Press(platform::KeyF11, platform::ShiftModifier);
    EXPECT_EQ(ClipboardText().toStdString(), "#0000FF");
    TickAt({302, 302});
    QTest::mouseClick(inspector->Row(TInspectorRow::Hex), Qt::LeftButton);
    TickAt({30, 20});
    Form->FormShortcut(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const std::vector<uint32_t> expected{ColourOf(30, 20, 50), ColourOf(0, 0, 255),
                                         ColourOf(10, 20, 30)};
    EXPECT_EQ(Form->ColourHistory().Colours(), expected);
    // The swatches show the history, newest first; a click copies one.
    const std::vector<QToolButton *> &swatches = inspector->Swatches();
    for (size_t i = 0; i < swatches.size(); ++i)
        EXPECT_EQ(swatches[i]->isVisibleTo(inspector), i < expected.size()) << i;
    EXPECT_EQ(swatches[2]->accessibleName().toStdString(), "#0A141E");
    QTest::mouseClick(swatches[2], Qt::LeftButton);
    EXPECT_EQ(ClipboardText().toStdString(), "#0A141E");
    EXPECT_EQ(Form->ColourHistory().Colours(), expected);
}

// An unreadable pixel is no white: the colour rows have nothing to copy,
// and a click on one leaves the clipboard as it was.
TEST_F(InspectorWindowTest, AnUnreadablePixelGivesNoColourToCopy)
{
    Form->BitBtn1Click();
    TInspector *inspector = Open();
    Screen->SetUnreadable(true);
    TickAt({100, 100});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (TInspectorRow row : {TInspectorRow::Hex, TInspectorRow::Rgb, TInspectorRow::Lab}) {
        EXPECT_TRUE(Row(row).isEmpty()) << RowText(row);
        QTest::mouseClick(inspector->Row(row), Qt::LeftButton);
    }
    EXPECT_EQ(ClipboardText().toStdString(), "before");
    EXPECT_TRUE(Form->ColourHistory().Colours().empty());
}

// A white swatch, and one of the window's own colour, stand out from the
// window by their outline; inside it each shows its colour.
TEST_F(InspectorWindowTest, HistorySwatchesShowOnTheWindowsOwnColours)
{
    TInspector *inspector = Open();
    const QColor window = inspector->palette().color(QPalette::Window);
    const struct {
        const char *name;
        QColor colour;
    } cases[] = {{"white", Qt::white}, {"the window's colour", window}};
    int x = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Screen->Draw(QRect(x, 100, 1, 1), c.colour);
        Screen->SetCursorPos({x, 100});
        x += 10;
        Form->UpdatePixelInfo(Screen->CursorPos());
        Form->CopyColour();
        QToolButton *swatch = inspector->Swatches().front();
        const QImage icon = swatch->icon().pixmap(TInspector::HistorySwatchSize).toImage();
        ASSERT_EQ(icon.width(), TInspector::HistorySwatchSize);
        const int last = TInspector::HistorySwatchSize - 1;
        for (QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            EXPECT_NE(icon.pixelColor(corner).rgb() & 0xFFFFFF, window.rgb() & 0xFFFFFF)
                << corner.x() << ", " << corner.y();
        EXPECT_EQ(icon.pixelColor(last / 2, last / 2).rgb() & 0xFFFFFF, c.colour.rgb() & 0xFFFFFF);
    }
}

// Two monitors side by side whose pixels differ in size: a distance within
// one is in its millimetres, one from the first to the second has none and
// says why.
TEST_F(InspectorWindowTest, NoMillimetresAcrossMonitorsOfDifferentPixelSize)
{
    Form->BitBtn1Click();
    TInspector *inspector = Open();
    inspector->SetMonitors({QRect(0, 0, 400, 600), QRect(400, 0, 400, 600)},
                           {QSizeF(0.25, 0.25), QSizeF(0.5, 0.5)});
    RefPoint = QPoint(100, 100);
    TickAt({130, 140});
    EXPECT_EQ(RowText(TInspectorRow::Distance), "Dx=30; Dy=40; 50.00 px at 306.9°; 12.50 mm");
    TickAt({430, 140});
    EXPECT_EQ(RowText(TInspectorRow::Distance),
              "Dx=330; Dy=40; 332.42 px at 353.1°; no mm: pixel sizes differ");
    RefPoint = QPoint(500, 100);
    TickAt({530, 140});
    EXPECT_EQ(RowText(TInspectorRow::Distance), "Dx=30; Dy=40; 50.00 px at 306.9°; 25.00 mm");
}

TEST_F(InspectorWindowTest, SpacingIsDrawnOverThePictureOnly)
{
    QImage screen(800, 600, QImage::Format_RGB32);
    screen.fill(qRgb(128, 128, 128));
    Screen->SetScreen(screen);
    Screen->Draw(QRect(420, 320, 60, 40), Qt::white);
    TInspector *inspector = Open();
    TickAt({450, 340});
    EXPECT_EQ(inspector->Spacing().Width(), 60);
    EXPECT_EQ(inspector->Spacing().Height(), 40);
    EXPECT_EQ(RowText(TInspectorRow::Spacing), "60 × 40; left 30, right 29, up 20, down 19");
    QApplication::processEvents();
    EXPECT_TRUE(HasColour(Form->Image1->grab().toImage(), OverlayColour));
    // The picture itself, the one saved and copied, has none of it.
    EXPECT_FALSE(HasColour(Form->Image1->Picture(), OverlayColour));
    Form->CopyPicture();
    EXPECT_FALSE(HasColour(QGuiApplication::clipboard()->image(), OverlayColour));

    // The tolerance decides what an edge is: white on grey differs by 127.
    inspector->Tolerance->setValue(127);
    TickAt({451, 340});
    EXPECT_EQ(inspector->Spacing().Width(), 800);
    inspector->Tolerance->setValue(126);

    // Bounded by the monitor of the pointer.
    inspector->SetMonitors({QRect(0, 0, 450, 600), QRect(450, 0, 350, 600)});
    TickAt({460, 340});
    EXPECT_EQ(inspector->Spacing().row, (TRun{450, 479}));

    // Off, and closed: nothing over the picture.
    inspector->SpacingBox->setChecked(false);
    QApplication::processEvents();
    EXPECT_FALSE(HasColour(Form->Image1->grab().toImage(), OverlayColour));
    EXPECT_TRUE(Row(TInspectorRow::Spacing).isEmpty());
    inspector->SpacingBox->setChecked(true);
    TickAt({461, 340});
    QApplication::processEvents();
    EXPECT_TRUE(HasColour(Form->Image1->grab().toImage(), OverlayColour));
    inspector->close();
    QApplication::processEvents();
    EXPECT_FALSE(HasColour(Form->Image1->grab().toImage(), OverlayColour));
}

TEST_F(InspectorWindowTest, SpacingMarksAreShownPixelForPixelAndLeaveThePicture)
{
    // The pattern under a span that runs across the whole screen: the
    // column through all rows of the picture.
    QImage screen = PatternScreen(800, 600);
    for (int y = 0; y < 600; ++y)
        screen.setPixel(400, y, qRgb(40, 90, 200));
    Screen->SetScreen(screen);
    TInspector *inspector = Open();
    TickAt({400, 300});
    ASSERT_EQ(inspector->Spacing().Height(), 600);
    const QImage picture = Form->Image1->Picture().copy();
    const TCaptureGeometry g =
        CaptureGeometry(picture.width(), picture.height(), MagFactor, QPoint(400, 300));
    const TSpanMarks marks =
        inspector->Marks(QRect(g.origin, QSize(g.w, g.h)), picture.size(), 1.0);
    ASSERT_FALSE(marks.lines.empty());

    // What the screen should show: each covered pixel shaded once from the
    // picture's own, then the bright lines.
    QImage expected = picture;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (std::any_of(marks.outlines.begin(), marks.outlines.end(),
                            [&](const QRect &r) { return r.contains(x, y); }))
                expected.setPixel(x, y, TImage::Shaded(picture.pixel(x, y)));
    for (const QRect &r : marks.lines)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                expected.setPixel(x, y, qRgb(255, 0, 255));
    const QImage shown = Form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(picture.rect()), expected);
    // The picture itself is as it was, also when a copy of it is held
    // while it is shown.
    const QImage held = Form->Image1->Picture();
    Form->Image1->grab();
    EXPECT_EQ(Form->Image1->Picture(), picture);
    EXPECT_EQ(held, picture);
}

TEST_F(InspectorWindowTest, ExportedPaletteHoldsTheHistoryAndNothingElseIsWritten)
{
    TInspector *inspector = Open();
    EXPECT_FALSE(inspector->ExportButton->isEnabled());
    for (QPoint p : {QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)}) {
        TickAt(p);
        Form->FormShortcut(Qt::Key_C, Qt::ControlModifier);
    }
    ASSERT_TRUE(inspector->ExportButton->isEnabled());
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("palettes")));
    const QSet<QString> before = FilesUnder(home);
    QString offered;
    WhenOpen([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(dialog);
        offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // Typed without the suffix: it is added.
        dialog->selectFile(QDir(home).filePath(QStringLiteral("palettes/mine")));
        static_cast<QDialog *>(dialog)->accept();
    });
    inspector->ExportButton->click();
    EXPECT_EQ(offered.toStdString(), "glimra.gpl");
    QFile file(QDir(home).filePath(QStringLiteral("palettes/mine.gpl")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ParseGimpPalette(QString::fromUtf8(file.readAll())),
              (std::vector<uint32_t>{ColourOf(5, 6, 11), ColourOf(3, 4, 7), ColourOf(1, 2, 3)}));
    QSet<QString> after = FilesUnder(home);
    EXPECT_TRUE(after.remove(QStringLiteral("palettes/mine.gpl")));
    EXPECT_EQ(after, before);
    // An unwritable place fails with a reason.
    QString error;
    EXPECT_FALSE(inspector->ExportPalette(QStringLiteral("/proc/glimra.gpl"), error));
    EXPECT_FALSE(error.isEmpty());
}

// The palette's dialog never looks inside a file on the window's thread
// either: on a folder with pipes and a file whose open waits, listed or with
// that file's name typed, the window goes on answering, and the dialog
// closes.
class ExportDialogOnABlockingFolder : public InspectorWindowTest,
                                      public testing::WithParamInterface<TBlockingCase> {};

TEST_P(ExportDialogOnABlockingFolder, TheWindowAnswers)
{
    BlockingFolder folder;
    if (!folder.Problem().empty()) {
        GTEST_SKIP() << folder.Problem();
    }
    TInspector *inspector = Open();
    TickAt(QPoint(1, 2));
    Form->FormShortcut(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(inspector->ExportButton->isEnabled());
    bool opened = false;
    WhenOpen([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(dialog);
        opened = true;
        OnBlockingFolder(dialog, folder, GetParam().step);
    });
    inspector->ExportButton->click();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(folder.Stuck()) << "the window did not answer for "
                                 << BlockingFolder::Bound.count() << " s";
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(QFile::exists(folder.Held() + QStringLiteral(".gpl")));
}

INSTANTIATE_TEST_SUITE_P(Export, ExportDialogOnABlockingFolder, testing::ValuesIn(BlockingCases),
                         [](const testing::TestParamInfo<TBlockingCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The View group and the window's menus show and choose one state; the
// colour rows keep the true pixel, the Seen-as row shows it as the chosen
// reader sees it, and the Name row names it.
TEST_F(InspectorWindowTest, TheViewGroupSharesTheWindowsViewAndSeenAsShowsIt)
{
    TInspector *inspector = Open();
    ASSERT_TRUE(inspector);
    Form->BitBtn1Click();
    TickAt({500, 400});
    const uint32_t colour = Screen->Pixel(500, 400);
    const QString hex = Row(TInspectorRow::Hex);
    EXPECT_EQ(Row(TInspectorRow::Name), ColourNameText(colour));
    EXPECT_FALSE(inspector->Row(TInspectorRow::SeenAs)->isVisibleTo(inspector));

    // The group chooses the window's view.
    inspector->ColoursBox->setCurrentIndex(int(view::TColours::Deuteranomaly));
    EXPECT_EQ(Form->View().colours, (view::TColourView{view::TColours::Deuteranomaly, 50}));
    EXPECT_TRUE(inspector->SeverityBox->isEnabled());
    inspector->SeverityBox->setValue(70);
    EXPECT_EQ(Form->View().colours.severity, 70);
    inspector->MarkBox->setChecked(true);
    EXPECT_TRUE(Form->View().marks.mark);
    EXPECT_TRUE(inspector->Row(TInspectorRow::SeenAs)->isVisibleTo(inspector));
    TickAt({500, 400});
    EXPECT_EQ(Row(TInspectorRow::Hex), hex);
    EXPECT_EQ(Row(TInspectorRow::SeenAs), SeenAsText(Form->View().colours, colour, CLR_INVALID));
    EXPECT_EQ(Row(TInspectorRow::SeenAs),
              ColourNotation(view::SeenColour(Form->View().colours, colour), TNotation::Hex));

    // The window's keys show in the group.
    Press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(inspector->GridBox->isChecked());
    TPictureView v = Form->View();
    v.colours.colours = view::TColours::Protanopia;
    Form->SetView(v);
    EXPECT_EQ(inspector->ColoursBox->currentText(), QStringLiteral("Protanopia"));
    EXPECT_FALSE(inspector->SeverityBox->isEnabled());

    // With a reference point: both colours as the reader sees them, and
    // their contrast.
    RefPoint = QPoint(100, 50);
    TickAt({500, 400});
    const uint32_t ref = Screen->Pixel(100, 50);
    EXPECT_EQ(Row(TInspectorRow::SeenAs), SeenAsText(v.colours, colour, ref));
    EXPECT_TRUE(Row(TInspectorRow::SeenAs).contains(QStringLiteral(":1")));

    // A click copies the colour as seen, and puts nothing in the history.
    const size_t history = Form->ColourHistory().Colours().size();
    inspector->Row(TInspectorRow::SeenAs)->click();
    EXPECT_EQ(ClipboardText(), ColourNotation(view::SeenColour(v.colours, colour), TNotation::Hex));
    EXPECT_EQ(Form->ColourHistory().Colours().size(), history);

    // Smooth greys the grid, saying why.
    Form->CheckBox1->setChecked(true);
    EXPECT_FALSE(inspector->GridBox->isEnabled());
    EXPECT_EQ(inspector->GridBox->toolTip(), QString::fromLatin1(GridUnavailableText));
    Form->CheckBox1->setChecked(false);
    EXPECT_TRUE(inspector->GridBox->isEnabled());

    // Back to the colours as they are: no Seen-as row.
    inspector->ColoursBox->setCurrentIndex(0);
    EXPECT_FALSE(Form->View().colours.Active());
    EXPECT_FALSE(inspector->Row(TInspectorRow::SeenAs)->isVisibleTo(inspector));
    RefPoint = QPoint(0, 0);
    Form->BitBtn1Click();
}

}  // namespace
