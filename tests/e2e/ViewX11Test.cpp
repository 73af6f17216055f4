// The picture's view on a real X server: a colour-blind view of a red window
// while the readout keeps the true pixel, and the grid over a flat area.

#include "Capture.h"
#include "ColourView.h"
#include "E2e.h"
#include "ScreenDC.h"
#include "Unit2.h"
#include "ViewMarks.h"
#include "x11/X11Platform.h"

#include <QApplication>
#include <QClipboard>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Whether picture pixel d is the first of a block, where `size` screen
// pixels are replicated to `picture` pixels.
bool FirstOfBlock(int d, int size, int picture)
{
    return d > 0 && d * size / picture != (d - 1) * size / picture;
}

class ViewOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        ASSERT_TRUE(User.Connected());
        Red = e2e::ColourWindow(QRect(500, 500, 300, 200), QColor(255, 0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Red.get()));
        Form = std::make_unique<TMagniForm>(platform::CreateX11ScreenDC());
        ASSERT_TRUE(Form->ScreenDC());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        User.Sync();
        QTest::qWait(50);
    }
    void TearDown() override
    {
        Form.reset();
        Red.reset();
    }

    testsupport::XClient User;
    std::unique_ptr<QWidget> Red;
    std::unique_ptr<TMagniForm> Form;
};

TEST_F(ViewOnX11, ADeuteranopeSeesRedAsOliveWhileTheReadoutReadsRed)
{
    TPictureView v;
    v.colours.colours = view::TColours::Deuteranopia;
    Form->SetView(v);
    User.MovePointer(650, 600);
    Form->Timer1Timer();
    EXPECT_TRUE(Form->StatusText().startsWith(QStringLiteral(" r:FF, g:00, b:00; x=650, y=600;")))
        << Form->StatusText().toStdString();
    const QImage &picture = Form->Image1->Picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF, 0x939300u);
    Form->CopyColour();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("#FF0000"));
}

TEST_F(ViewOnX11, TheGridAtSixteenOverAFlatArea)
{
    TPictureView v;
    v.marks.grid = true;
    Form->SetView(v);
    Form->RadioGroup1->SetItemIndex(5);
    ASSERT_EQ(MagFactor, 16);
    User.MovePointer(650, 600);
    Form->Timer1Timer();
    const QImage picture = Form->Image1->Picture().convertToFormat(QImage::Format_RGB32);
    const QImage shown = Form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = Form->Image1->devicePixelRatioF();
    ASSERT_EQ(shown.size(), picture.size()) << dpr;
    const TCaptureGeometry g =
        CaptureGeometry(picture.width(), picture.height(), 16, QPoint(650, 600));
    const QRgb red = qRgb(255, 0, 0);
    const QRgb line = view::GridShade(red);
    ASSERT_NE(line, red);
    // Every picture pixel is red, or the grid's colour on a block boundary.
    int lines = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            ASSERT_EQ(picture.pixel(x, y), red) << x << "," << y;
            const QRgb is = shown.pixel(x, y);
            if (is == line) {
                ++lines;
                EXPECT_TRUE(FirstOfBlock(x, g.w, picture.width()) ||
                            FirstOfBlock(y, g.h, picture.height()))
                    << x << "," << y;
            } else {
                ASSERT_EQ(is, red) << x << "," << y;
            }
        }
    EXPECT_GT(lines, picture.width() + picture.height());
}

}  // namespace
