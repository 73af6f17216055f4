// The picture's view in the real window on the in-memory screen: the grid,
// the read pixel's marks, the colours, and what stays as it was.

#include "ColourView.h"
#include "PictureMap.h"
#include "Controls.h"
#include "Unit2.h"
#include "ViewMarks.h"
#include "ViewMenu.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

class ViewWindowTest : public WindowFixture {
public:
    void SetUp() override
    {
        ShowPatternWindow();
        Screen->SetTracksChanges(true);
    }

    // The picture as the window paints it, marks and all.
    QImage Shown() const
    {
        return Form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    void Choose(const TPictureView &view) { Form->SetView(view); }

    // Sets the factor by the group's index of `factor`.
    void SetFactor(int factor)
    {
        const QStringList &items = Form->RadioGroup1->Items();
        Form->RadioGroup1->SetItemIndex(int(items.indexOf(QString::number(factor))));
        ASSERT_EQ(MagFactor, factor);
    }

    // The view's marks over the picture now on show, as the window asks
    // for them.
    view::TViewMarks MarksNow() const
    {
        const QSize size = Form->Image1->Picture().size();
        const TCaptureGeometry g =
            CaptureGeometry(size.width(), size.height(), MagFactor, Form->Reading().position);
        return view::ViewMarks(Form->View().marks, QRect(g.origin, QSize(g.w, g.h)), size,
                               MagFactor, Form->CheckBox1->isChecked(), Form->Reading().position);
    }
};

bool Covered(const std::vector<QRect> &rects, QPoint p)
{
    return std::any_of(rects.begin(), rects.end(), [p](const QRect &r) { return r.contains(p); });
}

// With nothing chosen the window does what it did: the colours stage never
// runs, a tick reads the screen once, and the picture shows no marks.
TEST_F(ViewWindowTest, NothingChosenChangesNothing)
{
    EXPECT_EQ(Form->View(), TPictureView());
    Form->BitBtn1Click();
    for (int i = 0; i < 3; ++i) {
        Screen->MovePointer(QPoint(400 + i, 300));
        const int reads = Screen->Reads();
        Form->Timer1Timer();
        EXPECT_EQ(Screen->Reads() - reads, 1);
    }
    EXPECT_EQ(Form->ColourStage().Runs(), 0);
    EXPECT_EQ(Shown(), Form->Image1->Picture());
    Form->BitBtn1Click();
}

// Each grid pixel is the grid's shade of the picture's pixel, every other
// pixel is the picture's; lines only from factor 8 up, none with Smooth.
TEST_F(ViewWindowTest, TheGridLiesOnTheBlockBoundaries)
{
    Form->BitBtn1Click();
    TPictureView v;
    v.marks.grid = true;
    Choose(v);
    for (bool smooth : {false, true}) {
        Form->CheckBox1->setChecked(smooth);
        for (int factor : {1, 2, 4, 8, 16, 64}) {
            SCOPED_TRACE(testing::Message() << "x" << factor << (smooth ? " smooth" : ""));
            SetFactor(factor);
            Form->Timer1Timer();
            const QImage picture = Form->Image1->Picture();
            const QImage shown = Shown();
            const view::TViewMarks marks = MarksNow();
            EXPECT_EQ(marks.grid.empty(), smooth || factor < 8);
            int changed = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb was = picture.pixel(x, y);
                    const QRgb is = shown.pixel(x, y);
                    if (Covered(marks.grid, {x, y})) {
                        EXPECT_EQ(is, view::GridShade(was)) << x << "," << y;
                    } else {
                        ASSERT_EQ(is, was) << x << "," << y;
                    }
                    changed += is != was;
                }
            EXPECT_EQ(changed > 0, !smooth && factor >= 8);
        }
    }
    Form->BitBtn1Click();
}

// The mark outlines the read pixel's block and never covers it, at even and
// odd picture sizes and with the pointer at the screen's edges.
TEST_F(ViewWindowTest, TheMarkOutlinesTheReadPixel)
{
    TPictureView v;
    v.marks.mark = true;
    v.marks.crosshair = true;
    Choose(v);
    struct Case {
        QSize client;
        QPoint pointer;
        int factor;
    };
    const Case cases[] = {
        {{273, 250}, {400, 300}, 8}, {{274, 251}, {400, 300}, 8}, {{273, 250}, {0, 0}, 16},
        {{290, 260}, {799, 599}, 4}, {{273, 250}, {799, 0}, 64},
    };
    Form->BitBtn1Click();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.client.width() << "x" << c.client.height() << " at " << c.pointer.x()
                     << "," << c.pointer.y() << " x" << c.factor);
        Form->resize(c.client);
        SetFactor(c.factor);
        Screen->MovePointer(c.pointer);
        Form->Timer1Timer();
        ASSERT_EQ(Form->Reading().position, c.pointer);
        const QImage picture = Form->Image1->Picture();
        const QImage shown = Shown();
        const QSize size = picture.size();
        const TCaptureGeometry g =
            CaptureGeometry(size.width(), size.height(), c.factor, c.pointer);
        // The read pixel's block in the picture.
        const auto [left, right] =
            view::ShownBy(c.pointer.x(), c.pointer.x(), g.origin.x(), g.w, size.width());
        const auto [top, bottom] =
            view::ShownBy(c.pointer.y(), c.pointer.y(), g.origin.y(), g.h, size.height());
        const QRect block(QPoint(left, top), QPoint(right - 1, bottom - 1));
        ASSERT_GE(block.width(), c.factor);
        int outside = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                if (block.contains(x, y)) {
                    ASSERT_EQ(shown.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
                } else {
                    outside += shown.pixel(x, y) != picture.pixel(x, y);
                }
            }
        EXPECT_GT(outside, 0);
        // Right around the block, where it lies in the picture.
        for (QPoint p : {block.topLeft() - QPoint(1, 1), block.bottomRight() + QPoint(1, 1)})
            if (picture.rect().contains(p)) {
                EXPECT_NE(shown.pixel(p), picture.pixel(p)) << p.x() << "," << p.y();
            }
    }
    Form->BitBtn1Click();
}

// The colours change the picture, never the readout; the copied picture has
// them and no marks.
TEST_F(ViewWindowTest, ColoursChangeThePictureNotTheReadout)
{
    Form->BitBtn1Click();
    SetFactor(4);
    Screen->MovePointer(QPoint(300, 200));
    Form->Timer1Timer();
    const QString status = Form->StatusText();
    const QImage plain = Form->Image1->Picture().copy();
    for (int i = 1; i < view::ColoursCount; ++i) {
        TPictureView v;
        v.colours.colours = view::TColours(i);
        v.marks.mark = true;
        SCOPED_TRACE(view::ColoursCaption(v.colours.colours).toStdString());
        Choose(v);
        Form->Timer1Timer();
        EXPECT_EQ(Form->StatusText(), status);
        const QImage picture = Form->Image1->Picture();
        // Each picture pixel is the transformed colour of the plain one.
        ASSERT_EQ(picture.size(), plain.size());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb was = plain.pixel(x, y);
                const uint32_t seen = view::SeenColourReference(
                    v.colours, qRed(was) | qGreen(was) << 8 | uint32_t(qBlue(was)) << 16);
                ASSERT_EQ(picture.pixel(x, y) & 0xFFFFFF,
                          qRgb(seen & 0xFF, seen >> 8 & 0xFF, seen >> 16 & 0xFF) & 0xFFFFFF)
                    << x << "," << y;
            }
        EXPECT_NE(picture, plain);
        Form->CopyPicture();
        EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                  picture.convertToFormat(QImage::Format_RGB32));
        EXPECT_NE(Shown(), picture);
    }
    EXPECT_GT(Form->ColourStage().Runs(), 0);
    Choose(TPictureView());
    Form->Timer1Timer();
    EXPECT_EQ(Form->Image1->Picture(), plain);
    Form->BitBtn1Click();
}

// A stopped picture takes new colours at once, where it was captured.
TEST_F(ViewWindowTest, AStoppedPictureTakesNewColours)
{
    Form->BitBtn1Click();
    Form->Timer1Timer();
    const QImage plain = Form->Image1->Picture().copy();
    Form->BitBtn1Click();
    Screen->MovePointer(QPoint(10, 10));
    TPictureView v;
    v.colours.colours = view::TColours::InvertColours;
    Choose(v);
    QImage inverted = plain.copy();
    inverted.invertPixels();
    EXPECT_EQ(Form->Image1->Picture().convertToFormat(QImage::Format_RGB32),
              inverted.convertToFormat(QImage::Format_RGB32));
    // The offered name says the colours the picture shows.
    EXPECT_EQ(Form->PictureName(), QStringLiteral("glimra-500x400-x2-invert-colours.png"));
}

// Ctrl+G and Ctrl+M switch the grid and the mark; the menus show the state
// and choose it; the grid's entry is greyed with Smooth, saying why.
TEST_F(ViewWindowTest, KeysAndMenusChooseOneState)
{
    Press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(Form->View().marks.grid);
    Press(Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(Form->View().marks.mark);
    Press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(Form->View().marks.grid);

    const auto find = [](QMenu *menu, const QString &text) -> QAction * {
        for (QAction *a : menu->actions()) {
            if (a->text() == text || a->text().startsWith(text + QLatin1Char('\t')))
                return a;
            if (a->menu())
                if (QAction *inner = [&] {
                        for (QAction *b : a->menu()->actions())
                            if (b->text() == text || b->text().startsWith(text + QLatin1Char('\t')))
                                return b;
                        return static_cast<QAction *>(nullptr);
                    }())
                    return inner;
        }
        return nullptr;
    };
    std::unique_ptr<QMenu> menu = Form->PictureMenu();
    QAction *viewEntry = find(menu.get(), QStringLiteral("View"));
    ASSERT_TRUE(viewEntry && viewEntry->menu());
    QMenu *viewMenu = viewEntry->menu();
    QAction *mark = find(viewMenu, QStringLiteral("Mark the pixel"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isChecked());
    QAction *deutan = find(viewMenu, QStringLiteral("Deuteranopia"));
    ASSERT_TRUE(deutan);
    QAction *severity = find(viewMenu, QStringLiteral("Severity:"));
    ASSERT_TRUE(severity);
    EXPECT_FALSE(severity->isEnabled());
    deutan->trigger();
    EXPECT_EQ(Form->View().colours.colours, view::TColours::Deuteranopia);
    EXPECT_TRUE(Form->View().marks.mark);

    menu = Form->PictureMenu();
    viewMenu = find(menu.get(), QStringLiteral("View"))->menu();
    find(viewMenu, QStringLiteral("Tritanomaly"))->trigger();
    menu = Form->PictureMenu();
    viewMenu = find(menu.get(), QStringLiteral("View"))->menu();
    severity = find(viewMenu, QStringLiteral("Severity:"));
    EXPECT_TRUE(severity->isEnabled());
    find(viewMenu, QStringLiteral("70 %"))->trigger();
    EXPECT_EQ(Form->View().colours, (view::TColourView{view::TColours::Tritanomaly, 70}));

    Form->CheckBox1->setChecked(true);
    menu = Form->PictureMenu();
    viewMenu = find(menu.get(), QStringLiteral("View"))->menu();
    QAction *grid = find(viewMenu, QStringLiteral("Grid"));
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_EQ(grid->toolTip(), QString::fromLatin1(GridUnavailableText));
}

}  // namespace
