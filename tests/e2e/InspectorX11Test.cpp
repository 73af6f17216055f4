// The Inspector on a real X server: Ctrl+I opens it, its rows read a window
// of a known colour, the contrast between a red and a blue window, the
// spacing of a window of known size, what a resting window reads again
// beyond the captured area, and the exported palette.

#include "GimpPalette.h"
#include "Capture.h"
#include "Controls.h"
#include "E2e.h"
#include "HotKeys.h"
#include "Inspector.h"
#include "ScreenDC.h"
#include "x11/X11Platform.h"
#include "Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using e2e::ColourWindow;

// Holds the magnifier window on the real screen and hot keys, three flat windows to read, and
// User, a separate client that moves the pointer and presses keys. A failed assertion in SetUp
// skips the test body, but TearDown still runs.
class InspectorOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        // Both are globals that outlive a test, and the contrast test changes RefPoint, so each
        // test starts by setting them again.
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        ASSERT_TRUE(User.Connected());
        Form = std::make_unique<TMagniForm>(platform::CreateX11ScreenDC(),
                                            platform::CreateX11HotKeys());
        ASSERT_TRUE(Form->ScreenDC() && Form->HotKeys());
        // Below the window and the Inspector beside it.
        Red = ColourWindow(QRect(100, 640, 80, 60), QColor(255, 0, 0));
        Blue = ColourWindow(QRect(300, 640, 80, 60), QColor(0, 0, 255));
        Steel = ColourWindow(QRect(1100, 620, 120, 80), QColor(0x33, 0x66, 0x99));
        for (QWidget *w : {Red.get(), Blue.get(), Steel.get()})
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QApplication::setActiveWindow(Form.get());
        User.Sync();
        QTest::qWait(50);
    }
    void TearDown() override
    {
        // The magnifier goes first, while the windows it reads are still there.
        Form.reset();
        Red.reset();
        Blue.reset();
        Steel.reset();
    }

    // Returns null on failure, so callers must assert the result. It uses EXPECT because gtest's
    // ASSERT macros work only in functions returning void.
    TInspector *OpenWithCtrlI()
    {
        QTest::keyClick(Form.get(), Qt::Key_I, Qt::ControlModifier);
        EXPECT_TRUE(Form->InspectorOpen());
        if (!Form->InspectorOpen())
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form->Inspector()));
        return Form->Inspector();
    }

    // Waits until the Inspector's `row` shows `text`.
    bool RowShows(TInspectorRow row, const QString &text)
    {
        // Runs the event loop while it waits, so that timer ticks can refresh the rows. The
        // Inspector must be open, as its pointer is used unchecked.
        return QTest::qWaitFor([&] { return Form->Inspector()->RowText(row) == text; }, 3000);
    }

    // Goes through the X server, unlike QTest::keyClick, which hands the event straight to a
    // widget, so it can trigger a registered hot key.
    void Tap(uint8_t keycode)
    {
        User.Key(keycode, true);
        User.Key(keycode, false);
    }

    testsupport::XClient User;
    std::unique_ptr<TMagniForm> Form;
    std::unique_ptr<QWidget> Red, Blue, Steel;
};

TEST_F(InspectorOnX11, CtrlIOpensItAndTheRowsReadTheScreen)
{
    TInspector *inspector = OpenWithCtrlI();
    ASSERT_TRUE(inspector);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    // Inside Steel, which covers x 1100 to 1219 and y 620 to 699. The distances to its edges are
    // therefore 50 and 69 across, 30 and 49 down; 50 + 69 plus the pointer's own pixel gives the
    // width of 120.
    User.MovePointer(1150, 650);
    // The reference values of #336699.
    const struct {
        TInspectorRow row;
        const char *text;
    } rows[] = {
        {TInspectorRow::Hex, "#336699"},
        {TInspectorRow::Rgb, "rgb(51, 102, 153)"},
        {TInspectorRow::Hsl, "hsl(210, 50%, 40%)"},
        {TInspectorRow::Hsv, "hsv(210, 66.7%, 60%)"},
        {TInspectorRow::Oklch, "oklch(49.93% 0.0987 250.43)"},
        {TInspectorRow::Lab, "lab(41.52 -4.57 -33.49)"},
    };
    // For 51, 102, 153 the largest channel is 0.6 and the smallest 0.2, so HSL has lightness 40%
    // and saturation 0.4 / 0.8 = 50%, while HSV has saturation 0.4 / 0.6 = 66.7%.
    for (const auto &r : rows)
        EXPECT_TRUE(RowShows(r.row, QString::fromLatin1(r.text)))
            << r.text << " / " << inspector->RowText(r.row).toStdString();
    // The window has the whole readout: the status line is unchanged.
    EXPECT_TRUE(Form->StatusText().startsWith(QStringLiteral(" r:33, g:66, b:99; x=1150, y=650;")))
        << Form->StatusText().toStdString();
    // The spacing is the window's size.
    EXPECT_TRUE(RowShows(TInspectorRow::Spacing,
                         QStringLiteral("120 × 80; left 50, right 69, up 30, down 49")))
        << inspector->RowText(TInspectorRow::Spacing).toStdString();
    QTest::keyClick(Form.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(Form->InspectorOpen());
}

// Red has luminance 0.2126 and blue 0.0722, so the ratio is 0.2626 / 0.1222 = 2.149, shown cut to
// 2.14. That is below 3, the lowest of the limits, so all four grades fail.
TEST_F(InspectorOnX11, ContrastOfARedReferenceAndABluePointer)
{
    TInspector *inspector = OpenWithCtrlI();
    ASSERT_TRUE(inspector);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->HotKeys()->IsRegistered(TMagniForm::HotKeySetRef));
    const uint8_t f10 = User.Keycode(platform::KeyF10);
    ASSERT_TRUE(f10);
    User.MovePointer(140, 670);
    Tap(f10);
    // The key arrives through the server, so the reference must be seen to be set before the
    // pointer moves on to the blue window.
    ASSERT_TRUE(QTest::qWaitFor([] { return RefPoint == QPoint(140, 670); }, 3000));
    User.MovePointer(340, 680);
    EXPECT_TRUE(
        RowShows(TInspectorRow::Contrast,
                 QStringLiteral("2.14:1  AA fail · AA large fail · AAA fail · AAA large fail")))
        << inspector->RowText(TInspectorRow::Contrast).toStdString();
    EXPECT_EQ(inspector->RowText(TInspectorRow::Reference).toStdString(), "#FF0000");
    EXPECT_EQ(inspector->RowText(TInspectorRow::Hex).toStdString(), "#0000FF");
    // The pointer is 200 right of and 10 below the reference: the root of 40100 is 200.25, and
    // with y growing downwards the angle is 2.9° short of a full turn.
    EXPECT_TRUE(inspector->RowText(TInspectorRow::Distance)
                    .startsWith(QStringLiteral("Dx=200; Dy=10; 200.25 px at 357.1°")))
        << inspector->RowText(TInspectorRow::Distance).toStdString();
}

// Moving onto the Inspector to click a row: the status line reads the
// Inspector's own pixels, the rows keep the colour read before, and the
// click copies that one into the history.
TEST_F(InspectorOnX11, OverItselfItKeepsTheColourReadBefore)
{
    TInspector *inspector = OpenWithCtrlI();
    ASSERT_TRUE(inspector);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    User.MovePointer(1150, 650);
    ASSERT_TRUE(RowShows(TInspectorRow::Hex, QStringLiteral("#336699")));
    const QPushButton *row = inspector->Row(TInspectorRow::Hex);
    const QPoint over = row->mapToGlobal(QPoint(row->width() - 4, row->height() / 2));
    User.MovePointer(over.x(), over.y());
    const QString place = QStringLiteral(" x=%1, y=%2;").arg(over.x()).arg(over.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->StatusText().contains(place); }, 3000))
        << Form->StatusText().toStdString();
    // Some ticks there.
    QTest::qWait(500);
    EXPECT_FALSE(Form->StatusText().startsWith(QStringLiteral(" r:33, g:66, b:99;")));
    EXPECT_EQ(inspector->RowText(TInspectorRow::Hex).toStdString(), "#336699");
    EXPECT_EQ(inspector->RowText(TInspectorRow::Rgb).toStdString(), "rgb(51, 102, 153)");
    User.Button(1, true);
    User.Button(1, false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !Form->ColourHistory().Colours().empty() &&
                   Form->ColourHistory().Colours().front() == ColourOf(0x33, 0x66, 0x99);
        },
        3000));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "#336699");
}

// A resting window with the Inspector open reads again what it reads beyond
// the captured area when that changes: the reference pixel, and the part of
// a sample that reaches past the area.
class InspectorAtRest : public InspectorOnX11 {
protected:
    // Starts tracking with the pointer at `pointer` and waits until the
    // window rests.
    bool RestingAt(QPoint pointer)
    {
        Form->BitBtn1Click();
        User.MovePointer(pointer.x(), pointer.y());
        return Form->Timer1->isActive() && Resting();
    }
    bool Resting()
    {
        return QTest::qWaitFor([&] { return Form->Timer1->interval() > 200; }, 3000);
    }
    static void Recolour(QWidget &window, QColor colour)
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, colour);
        window.setPalette(palette);
        window.update();
    }
};

TEST_F(InspectorAtRest, TheReferenceRowFollowsARecolouredReferencePixel)
{
    ASSERT_TRUE(OpenWithCtrlI());
    Form->BitBtn1Click();
    const uint8_t f10 = User.Keycode(platform::KeyF10);
    ASSERT_TRUE(f10);
    User.MovePointer(140, 670);
    Tap(f10);
    ASSERT_TRUE(QTest::qWaitFor([] { return RefPoint == QPoint(140, 670); }, 3000));
    // The pointer over the steel window, far from the reference point: the
    // captured area and the spacing's lines do not reach it.
    User.MovePointer(1150, 650);
    ASSERT_TRUE(RowShows(TInspectorRow::Hex, QStringLiteral("#336699")));
    ASSERT_TRUE(RowShows(TInspectorRow::Reference, QStringLiteral("#FF0000")));
    ASSERT_TRUE(Resting());
    Recolour(*Red, QColor(0, 255, 0));
    EXPECT_TRUE(RowShows(TInspectorRow::Reference, QStringLiteral("#00FF00")))
        << Form->Inspector()->RowText(TInspectorRow::Reference).toStdString();
    Form->BitBtn1Click();
}

// At 64 times the picture shows 3 × 2 screen pixels; a 9 × 9 sample reaches
// 4 pixels either side of the pointer. A strip drawn beside the captured
// area, within the sample, changes the mean shown.
TEST_F(InspectorAtRest, ASampleBeyondTheCapturedAreaIsReadAgainWhenItChanges)
{
    TInspector *inspector = OpenWithCtrlI();
    ASSERT_TRUE(inspector);
    // The spacing off: its lines through the pointer would cross the strip.
    inspector->SpacingBox->setChecked(false);
    inspector->SampleSize->setCurrentIndex(inspector->SampleSize->findData(9));
    ASSERT_EQ(inspector->SampleSize->currentData().toInt(), 9);
    Form->RadioGroup1->SetItemIndex(7);
    ASSERT_EQ(MagFactor, 64);
    const QPoint pointer(1150, 650);
    ASSERT_TRUE(RestingAt(pointer));
    ASSERT_TRUE(RowShows(TInspectorRow::Hex, QStringLiteral("#336699")))
        << inspector->RowText(TInspectorRow::Hex).toStdString();
    const QSize picture = Form->Image1->DeviceSize();
    const TCaptureGeometry g = CaptureGeometry(picture.width(), picture.height(), 64, pointer);
    const QRect captured(g.origin, QSize(g.w, g.h));
    ASSERT_FALSE(captured.isEmpty());
    ASSERT_LT(captured.right(), pointer.x() + 4);
    // A white strip 3 pixels wide right of the area, the sample's whole
    // height: 3 of its 9 columns white, so the mean is
    // (6 × #336699 + 3 × #FFFFFF) / 9 by channel.
    const QRect strip(captured.right() + 1, pointer.y() - 4, 3, 9);
    ASSERT_EQ(strip.right(), pointer.x() + 4);
    ASSERT_TRUE(Resting());
    const auto white = ColourWindow(strip, QColor(255, 255, 255));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(white.get()));
    EXPECT_TRUE(RowShows(TInspectorRow::Hex, QStringLiteral("#7799BB")))
        << inspector->RowText(TInspectorRow::Hex).toStdString();
    Form->BitBtn1Click();
}

TEST_F(InspectorOnX11, ExportedPaletteHoldsTheCopiedColours)
{
    TInspector *inspector = OpenWithCtrlI();
    ASSERT_TRUE(inspector);
    for (QPoint p : {QPoint(120, 650), QPoint(320, 650), QPoint(1110, 630)}) {
        User.MovePointer(p.x(), p.y());
        User.Sync();
        // Tracking is not started here, so a tick by hand takes in the new pointer position before
        // the colour is copied.
        Form->Timer1Timer();
        Form->CopyColour();
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Queued before the click, because the export runs a modal dialog and click() returns only
    // after it closes; the action runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->selectFile(dir.filePath(QStringLiteral("copied.gpl")));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    inspector->ExportButton->click();
    QFile file(dir.filePath(QStringLiteral("copied.gpl")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The newest copy comes first: the pointer visited red, blue, then steel, and the file lists
    // them in reverse.
    EXPECT_EQ(ParseGimpPalette(QString::fromUtf8(file.readAll())),
              (std::vector<uint32_t>{ColourOf(0x33, 0x66, 0x99), ColourOf(0, 0, 255),
                                     ColourOf(255, 0, 0)}));
}

}  // namespace
