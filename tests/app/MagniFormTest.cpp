// The magnifier window on the offscreen platform, reading an in-memory screen.

#include "Controls.h"
#include "Replication.h"
#include "ScreenDC.h"
#include "fake/FakeScreenDC.h"
#include "Unit2.h"
#include "WindowFixture.h"
#include "filter_internal.h"
#include "quonlib.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace {

class MagniFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        auto screen =
            std::make_unique<platform::FakeScreenDC>(PatternScreen(1024, 768), QPoint(500, 400));
        Screen = screen.get();
        Form = std::make_unique<TMagniForm>(std::move(screen));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    void Resize(QSize client)
    {
        Form->resize(client);
        QApplication::processEvents();
    }
    void TearDown() override { Form.reset(); }

    // Sends a key press to the widget that has the focus, or to the window.
    void TypeKey(int key, const QString &text)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }

    // The expected picture pixel: pixel replication of the screen area `src`
    // into a picture of W × H; black off the screen.
    QRgb Expected(const QRect &src, int W, int H, int x, int y) const
    {
        const QImage &screen = Screen->Screen();
        return testsupport::ReplicatedPixel(src, W, H, x, y, screen.rect(),
                                            [&screen](QPoint p) { return screen.pixel(p); });
    }

    void ExpectPicture(const QRect &src)
    {
        const QImage &picture = Form->Image1->Picture();
        const int W = picture.width(), H = picture.height();
        int mismatches = 0;
        for (int y = 0; y < H && mismatches < 5; ++y)
            for (int x = 0; x < W && mismatches < 5; ++x)
                if (picture.pixel(x, y) != Expected(src, W, H, x, y)) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << picture.pixel(x, y) << ", expected "
                                  << Expected(src, W, H, x, y);
                    ++mismatches;
                }
    }

    platform::FakeScreenDC *Screen = nullptr;
    std::unique_ptr<TMagniForm> Form;
};

TEST_F(MagniFormTest, StartState)
{
    EXPECT_EQ(MagniForm, Form.get());
    EXPECT_EQ(MagFactor, 2);
    EXPECT_EQ(Form->RadioGroup1->ItemIndex(), 1);
    EXPECT_TRUE(Form->RadioGroup1->Button(1)->isChecked());
    EXPECT_FALSE(Form->CheckBox1->isChecked());
    EXPECT_TRUE(Form->StatusText().isEmpty());
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_EQ(Form->Timer1->interval(), 200);
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_EQ(Form->windowTitle(), "Glimra by Quon");
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Form->size(), QSize(273, 250));
    EXPECT_EQ(Form->minimumSize(), QSize(262, 246));
    EXPECT_EQ(Form->pos(), QPoint(319, 140));
    EXPECT_EQ(Form->RadioGroup1->title(), "Magn.");
    EXPECT_EQ(Form->RadioGroup1->Items(), QStringList({"1", "2", "3", "4", "8", "16", "32", "64"}));
    EXPECT_EQ(Form->CheckBox1->text(), "Smooth");
    EXPECT_EQ(Form->Button1->text(), "&About");
    EXPECT_EQ(Form->Button2->text(), "&Help");
}

struct Layout {
    QSize client;
    QRect image, radio, check, status;
};

TEST_F(MagniFormTest, LayoutFollowsTheClientSize)
{
    const Layout layouts[] = {
        {{273, 250}, {8, 56, 193, 177}, {218, 16, 49, 185}, {216, 208, 55, 17}, {0, 231, 273, 19}},
        {{262, 246}, {8, 56, 182, 173}, {207, 16, 49, 185}, {205, 204, 55, 17}, {0, 227, 262, 19}},
        {{600, 480}, {8, 56, 520, 407}, {545, 16, 49, 185}, {543, 438, 55, 17}, {0, 461, 600, 19}},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(testing::Message() << l.client.width() << "x" << l.client.height());
        Resize(l.client);
        EXPECT_EQ(Form->size(), l.client);
        EXPECT_EQ(Form->BitBtn1->geometry(), QRect(8, 16, 65, 25));
        EXPECT_EQ(Form->Button1->geometry(), QRect(80, 16, 57, 25));
        EXPECT_EQ(Form->Button2->geometry(), QRect(144, 16, 57, 25));
        EXPECT_EQ(Form->Image1->geometry(), l.image);
        EXPECT_EQ(Form->RadioGroup1->geometry(), l.radio);
        EXPECT_EQ(Form->CheckBox1->geometry(), l.check);
        EXPECT_EQ(Form->StatusBar1->geometry(), l.status);
    }
    // Smaller than the minimum is refused.
    Resize(QSize(100, 100));
    EXPECT_EQ(Form->size(), QSize(262, 246));
}

TEST_F(MagniFormTest, FactorFromKeysAndRadioGroup)
{
    int clicks = 0;
    auto counted = Form->RadioGroup1->OnClick;
    Form->RadioGroup1->OnClick = [&] {
        ++clicks;
        counted();
    };
    struct Step {
        const char *what;
        std::function<void()> act;
        int factor, index, clicks;
    };
    const Step steps[] = {
        {"typing 3", [&] { TypeKey(Qt::Key_3, "3"); }, 3, 2, 1},
        {"typing 8", [&] { TypeKey(Qt::Key_8, "8"); }, 3, 2, 1},
        {"typing 0", [&] { TypeKey(Qt::Key_0, "0"); }, 3, 2, 1},
        {"typing 2", [&] { TypeKey(Qt::Key_2, "2"); }, 2, 1, 2},
        {"typing 2 again", [&] { TypeKey(Qt::Key_2, "2"); }, 2, 1, 2},
        {"clicking 64", [&] { QTest::mouseClick(Form->RadioGroup1->Button(7), Qt::LeftButton); },
         64, 7, 3},
        {"clicking 64 again",
         [&] { QTest::mouseClick(Form->RadioGroup1->Button(7), Qt::LeftButton); }, 64, 7, 3},
        {"typing 1", [&] { TypeKey(Qt::Key_1, "1"); }, 1, 0, 4},
        {"typing 4", [&] { TypeKey(Qt::Key_4, "4"); }, 4, 3, 5},
        {"assigning 16", [&] { Form->RadioGroup1->SetItemIndex(5); }, 16, 5, 6},
        {"assigning 16 again", [&] { Form->RadioGroup1->SetItemIndex(5); }, 16, 5, 6},
        {"clicking 32", [&] { QTest::mouseClick(Form->RadioGroup1->Button(6), Qt::LeftButton); },
         32, 6, 7},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(MagFactor, s.factor);
        EXPECT_EQ(Form->RadioGroup1->ItemIndex(), s.index);
        EXPECT_TRUE(Form->RadioGroup1->Button(s.index)->isChecked());
        EXPECT_EQ(clicks, s.clicks);
    }
}

// Records the key presses a widget receives.
class KeyRecorder : public QObject {
public:
    QList<int> keys;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        return false;
    }
};

TEST_F(MagniFormTest, DigitKeysGoOnToTheFocusedControl)
{
    QApplication::setActiveWindow(Form.get());
    Form->CheckBox1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Form->CheckBox1);
    KeyRecorder recorder;
    Form->CheckBox1->installEventFilter(&recorder);
    TypeKey(Qt::Key_3, "3");
    TypeKey(Qt::Key_A, "a");
    EXPECT_EQ(MagFactor, 3);
    EXPECT_EQ(recorder.keys, QList<int>({Qt::Key_3, Qt::Key_A}));
}

TEST_F(MagniFormTest, KeyboardReachesTheControls)
{
    QApplication::setActiveWindow(Form.get());
    // Enter on the focused button toggles, as Space does.
    Form->BitBtn1->setFocus();
    QTest::keyClick(Form->BitBtn1, Qt::Key_Return);
    EXPECT_TRUE(Form->Timer1->isActive());
    QTest::keyClick(Form->BitBtn1, Qt::Key_Space);
    EXPECT_FALSE(Form->Timer1->isActive());

    // Tab from the button lands on the selected item of the group, also after
    // the selection has changed; the arrow keys move the selection.
    Form->RadioGroup1->SetItemIndex(5);
    Form->BitBtn1->setFocus();
    QTest::keyClick(Form->BitBtn1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form->RadioGroup1->Button(5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(Form->RadioGroup1->ItemIndex(), 6);
    EXPECT_EQ(MagFactor, 32);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form->CheckBox1);

    // A digit with Ctrl or Alt held types nothing: the factor stays.
    QTest::keyClick(Form->CheckBox1, Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(Form->CheckBox1, Qt::Key_4, Qt::AltModifier);
    EXPECT_EQ(MagFactor, 32);
    QTest::keyClick(Form->CheckBox1, Qt::Key_3);
    EXPECT_EQ(MagFactor, 3);
}

struct TickCase {
    QSize client;
    int index;  // radio item
    QPoint pointer;
};

TEST_F(MagniFormTest, PlainTickReplicatesTheAreaAroundThePointer)
{
    const TickCase cases[] = {
        {{273, 250}, 1, {500, 400}},    // 193 × 177 at 2: 96 × 88
        {{273, 250}, 0, {500, 400}},    // factor 1: an exact copy
        {{272, 249}, 1, {300, 200}},    // 192 × 176 at 2: blocks of 2 × 2
        {{273, 250}, 7, {600, 300}},    // 64: 3 × 2 source pixels
        {{262, 246}, 7, {10, 10}},      // the smallest picture at 64: 2 × 2
        {{400, 300}, 2, {5, 3}},        // across the top left corner: black there
        {{273, 250}, 3, {1020, 765}},   // across the bottom right corner
        {{273, 250}, 1, {-400, -400}},  // wholly off the screen
        // pictures a whole multiple of the captured width: blocks of k pixels
        {{280, 260}, 3, {400, 300}},  // 200 = 4 × 50
        {{280, 260}, 4, {400, 300}},  // 200 = 8 × 25
        {{278, 260}, 2, {400, 300}},  // 198 = 3 × 66
        {{272, 249}, 7, {400, 300}},  // 192 = 64 × 3
        {{272, 249}, 5, {400, 300}},  // 192 = 16 × 12
        {{280, 260}, 4, {2, 300}},    // blocks, but the area starts off the screen
    };
    for (const TickCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "item " << c.index << " pointer " << c.pointer.x() << "," << c.pointer.y());
        Resize(c.client);
        Form->RadioGroup1->SetItemIndex(c.index);
        Screen->SetCursorPos(c.pointer);
        Form->Timer1Timer();
        const QImage &picture = Form->Image1->Picture();
        const int W = Form->Image1->width(), H = Form->Image1->height();
        ASSERT_EQ(picture.size(), QSize(W, H));
        const int w = W / MagFactor, h = H / MagFactor;
        ExpectPicture(QRect(c.pointer.x() - w / 2, c.pointer.y() - h / 2, w, h));
    }
}

TEST_F(MagniFormTest, SmoothTickResamplesTheCapturedArea)
{
    struct Case {
        QSize client;
        int index, factor;
        QPoint pointer;
    };
    const Case cases[] = {
        {{273, 250}, 1, 2, {500, 400}},   // 96 × 88 to 193 × 177
        {{262, 246}, 7, 64, {300, 200}},  // the smallest window: 2 × 2 to 182 × 173
        {{273, 250}, 0, 1, {5, 5}},       // factor 1 maps every pixel onto itself
        {{273, 250}, 0, 1, {700, 500}},   // again at the same size: kept pictures
        {{400, 300}, 1, 2, {20, 700}},    // a new size, partly off the screen
        {{273, 250}, 4, 8, {1000, 10}},
    };
    Form->CheckBox1->setChecked(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor);
        Resize(c.client);
        Form->RadioGroup1->SetItemIndex(c.index);
        Screen->SetCursorPos(c.pointer);
        Form->Timer1Timer();

        const int W = Form->Image1->width(), H = Form->Image1->height();
        const int w = W / c.factor, h = H / c.factor;
        // The captured area, 1:1 and 24-bit, through the literal resampler.
        QImage source = Screen->Screen()
                            .copy(c.pointer.x() - w / 2, c.pointer.y() - h / 2, w, h)
                            .convertToFormat(QImage::Format_BGR888);
        QImage dest(W, H, QImage::Format_BGR888);
        ASSERT_TRUE(StretchBitmapRef(source, dest, TRect{0, 0, w, h}));
        EXPECT_EQ(Form->Image1->Picture(), dest.convertToFormat(QImage::Format_RGB32));
        if (c.factor == 1) {
            EXPECT_EQ(Form->Image1->Picture(), source.convertToFormat(QImage::Format_RGB32));
        }
    }
    // A source the resampler refuses (one pixel wide at factor 64) gives a
    // white picture, also right after a tick that drew the screen.
    Form->RadioGroup1->SetItemIndex(7);
    Form->Image1->resize(100, 177);
    Form->Timer1Timer();
    QImage white(100, 177, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(Form->Image1->Picture(), white);
    // Unticked, the next tick is plain again.
    Screen->SetCursorPos({5, 5});
    Form->CheckBox1->setChecked(false);
    Form->RadioGroup1->SetItemIndex(1);
    Resize(QSize(272, 249));
    Form->Timer1Timer();
    ExpectPicture(QRect(5 - 48, 5 - 44, 96, 88));
}

TEST_F(MagniFormTest, FactorOneCentresThePointer)
{
    Form->RadioGroup1->SetItemIndex(0);
    Screen->SetCursorPos({300, 200});
    Form->Timer1Timer();
    // The picture is 193 × 177: the pointer's pixel at (96, 88).
    EXPECT_EQ(Form->Image1->Picture().pixel(96, 88), Screen->Screen().pixel(300, 200));
}

TEST_F(MagniFormTest, TickWritesTheReadoutOfThePointerPixel)
{
    Screen->SetCursorPos({100, 200});
    Form->Timer1Timer();
    // red 100 = 0x64, green 200 = 0xC8, blue 300 mod 256 = 44 = 0x2C
    EXPECT_EQ(Form->StatusText().toStdString(), " r:64, g:C8, b:2C; x=100, y=200;");
    RefPoint = QPoint(90, 210);
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:64, g:C8, b:2C; x=100, y=200; Dx=10; Dy=-10;");
    RefPoint = QPoint(0, 0);
    Screen->SetCursorPos({-5, 3});
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:FF, g:FF, b:FF; x=4294967291, y=3;");
    Screen->SetUnreadable(true);
    Screen->SetCursorPos({10, 20});
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText().toStdString(), " r:FF, g:FF, b:FF; x=10, y=20;");
}

// With a screen that reports its changes, a tick whose pointer, settings,
// status text and captured screen area are all as at the previous tick
// keeps the picture and the text without reading the screen; any of them
// changed makes it read and draw again, as every tick does without reports.
TEST_F(MagniFormTest, ATickOfAnUnchangedScreenReadsNothing)
{
    Screen->SetTracksChanges(true);
    Form->BitBtn1Click();
    ASSERT_TRUE(Screen->Started());
    Form->Timer1->stop();  // the test makes the ticks
    Screen->SetCursorPos({500, 400});
    // The default picture 193 × 177 at factor 2 captures 96 × 88 from
    // (452, 356).
    const QRect area(452, 356, 96, 88);
    Form->Timer1Timer();
    ASSERT_EQ(Form->Image1->Picture().size(), QSize(193, 177));

    struct Case {
        const char *name;
        std::function<void()> change;
        bool reads;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a change beside the area", [&] { Screen->Draw(area.translated(96, 0), Qt::red); }, false},
        {"a change above the area", [&] { Screen->Draw(QRect(0, 0, 1024, 356), Qt::red); }, false},
        {"a change of one pixel in the area",
         [&] { Screen->Draw(QRect(area.bottomRight(), QSize(1, 1)), Qt::blue); }, true},
        {"nothing after that", [] {}, false},
        {"the pointer moved by one pixel",
         [&] {
             Screen->SetCursorPos({501, 400});
         },
         true},
        {"a reference point", [] { RefPoint = QPoint(10, 10); }, true},
        {"a readout elsewhere in between", [&] { Form->UpdatePixelInfo(QPoint(3, 3)); }, true},
        {"another factor", [&] { Form->RadioGroup1->SetItemIndex(2); }, true},
        {"Smooth ticked", [&] { Form->CheckBox1->setChecked(true); }, true},
        {"nothing, smooth", [] {}, false},
        {"a larger window", [&] { Resize(QSize(300, 280)); }, true},
        {"a new screen", [&] { Screen->SetScreen(PatternScreen(1024, 768)); }, true},
        {"nothing at the end", [] {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const int reads = Screen->Reads();
        const qint64 picture = Form->Image1->Picture().cacheKey();
        Form->Timer1Timer();
        EXPECT_EQ(Screen->Reads() - reads, c.reads ? 1 : 0);
        EXPECT_EQ(Form->Image1->Picture().cacheKey() != picture, c.reads);
        // What is shown is what a full tick shows now.
        const QString status = Form->StatusText();
        const QImage shown = Form->Image1->Picture().copy();
        Screen->SetTracksChanges(false);
        Form->Timer1Timer();
        Screen->SetTracksChanges(true);
        EXPECT_EQ(Form->StatusText(), status);
        EXPECT_EQ(Form->Image1->Picture(), shown);
        // The check's own tick counts as the previous one.
        Screen->AreaChanged(std::span<const QRect>());
    }

    // A screen that does not report its changes is read at every tick.
    Screen->SetTracksChanges(false);
    for (int i = 0; i < 3; ++i) {
        const int reads = Screen->Reads();
        Form->Timer1Timer();
        EXPECT_EQ(Screen->Reads() - reads, 1);
    }
    RefPoint = QPoint(0, 0);
}

TEST_F(MagniFormTest, ATickReadsTheScreenOnce)
{
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "plain");
        Form->CheckBox1->setChecked(smooth);
        const int before = Screen->Reads();
        Screen->SetCursorPos({200, 100});
        Form->Timer1Timer();
        EXPECT_EQ(Screen->Reads() - before, 1);
        EXPECT_EQ(Form->StatusText().toStdString(), " r:C8, g:64, b:2C; x=200, y=100;");
    }
    // Between ticks a readout reads the screen as it is then.
    QImage black(1024, 768, QImage::Format_RGB32);
    black.fill(Qt::black);
    Screen->SetScreen(black);
    Form->UpdatePixelInfo(QPoint(200, 100));
    EXPECT_EQ(Form->StatusText().toStdString(), " r:00, g:00, b:00; x=200, y=100;");
}

TEST_F(MagniFormTest, ResizeWhileNotTrackingLeavesAWhitePicture)
{
    Form->Timer1Timer();
    ASSERT_TRUE(Form->Image1->HasPicture());
    Resize(QSize(350, 300));
    const QImage &picture = Form->Image1->Picture();
    ASSERT_EQ(picture.size(), QSize(270, 227));
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 5)
            ASSERT_EQ(picture.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST_F(MagniFormTest, ResizeWhileTrackingWaitsForTheNextTick)
{
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    EXPECT_EQ(Form->BitBtn1->text(), "&Stop");
    Form->Timer1Timer();
    const QImage before = Form->Image1->Picture();
    Resize(QSize(350, 300));
    EXPECT_EQ(Form->Image1->Picture(), before);
    Form->Timer1Timer();
    EXPECT_EQ(Form->Image1->Picture().size(), QSize(270, 227));
    Form->BitBtn1Click();
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
}

// While tracking, ticks that find nothing new make the window rest: its
// ticks come seldom, and the screen wakes it for a move of the pointer or a
// change within the captured area, which shows at once. The first tick that
// draws brings back the capture interval; so does stopping.
TEST_F(MagniFormTest, ARestingWindowWakesForTheScreen)
{
    Screen->SetTracksChanges(true);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    const auto rest = [&] {
        for (int i = 0; i < 3; ++i)
            Form->Timer1Timer();
        return Form->Timer1->isActive() && Form->Timer1->interval() > 200 && Screen->Waiting();
    };
    // The default picture at factor 2 around (500, 400) captures (452, 356)
    // to (547, 443).
    struct Case {
        const char *name;
        std::function<void()> change;
        bool wakes;
        QString status;  // the readout afterwards, without a tick of the timer
        QRgb centre;     // the pointer's pixel in the picture afterwards
    };
    const Case cases[] = {
        {"the pointer moved",
         [&] {
             Screen->MovePointer({300, 200});
         },
         true, " r:2C, g:C8, b:F4; x=300, y=200;", qRgb(300 & 0xFF, 200, 500 & 0xFF)},
        {"a change elsewhere", [&] { Screen->Draw(QRect(600, 600, 10, 10), Qt::red); }, false,
         " r:2C, g:C8, b:F4; x=300, y=200;", qRgb(300 & 0xFF, 200, 500 & 0xFF)},
        {"a change under the pointer", [&] { Screen->Draw(QRect(299, 199, 3, 3), Qt::blue); }, true,
         " r:00, g:00, b:FF; x=300, y=200;", qRgb(0, 0, 255)},
        {"the pointer nudged",
         [&] {
             Screen->SetCursorPos({301, 200});
         },
         true, " r:00, g:00, b:FF; x=301, y=200;", qRgb(0, 0, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rest());
        c.change();
        QCoreApplication::processEvents();
        EXPECT_EQ(Form->Timer1->interval() == 200, c.wakes);
        EXPECT_EQ(Form->StatusText(), c.status);
        EXPECT_EQ(testsupport::PointerPixel(Form->Image1->Picture(), 2), c.centre);
    }
    ASSERT_TRUE(rest());
    Form->BitBtn1Click();
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_EQ(Form->Timer1->interval(), 200);
    EXPECT_FALSE(Screen->Waiting());
    // A screen that cannot tell keeps the capture interval.
    Screen->SetTracksChanges(false);
    Form->BitBtn1Click();
    EXPECT_FALSE(rest());
    EXPECT_EQ(Form->Timer1->interval(), 200);
    Form->BitBtn1Click();
}

TEST_F(MagniFormTest, PointerOverThePictureReadsTheScreenThere)
{
    Form->Image1->OnMouseMove(QPoint(10, 20));
    const QPoint at = Form->Image1->mapToGlobal(QPoint(10, 20));
    ASSERT_EQ(at, Form->geometry().topLeft() + QPoint(18, 76));
    char expected[80];
    std::snprintf(expected, sizeof expected, " r:%02X, g:%02X, b:%02X; x=%d, y=%d;", at.x() & 0xFF,
                  at.y() & 0xFF, (at.x() + at.y()) & 0xFF, at.x(), at.y());
    EXPECT_EQ(Form->StatusText().toStdString(), expected);
}

}  // namespace

namespace {

// Closes the message boxes that a command shows and keeps their texts.
struct MessageBoxWatcher {
    QStringList seen;
    QTimer timer;
    MessageBoxWatcher()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen << box->windowTitle() + "|" + box->text() + "|" +
                            QString::number(box->buttons().size()) + "|" +
                            QString::number(int(box->icon()));
                box->accept();
            }
        });
        timer.start();
    }
};

class HelpCommandTest : public MagniFormTest {
protected:
    void SetUp() override
    {
        MagniFormTest::SetUp();
        Previous = SetDocumentOpener([this](const QUrl &url) {
            Opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        SetDocumentOpener(Previous);
        QFile::remove(HelpPage());
        QDir().rmdir(GetProgramFolder() + "help");
        QDir(InstalledHelpFolder()).removeRecursively();
        MagniFormTest::TearDown();
    }
    static QString HelpPage() { return GetProgramFolder() + "help/index.htm"; }
    // Where an installed program finds its page: share/glimra/help under
    // its prefix.
    static QString InstalledHelpFolder()
    {
        return QDir::cleanPath(GetProgramFolder() + GLIMRA_HELP_FROM_PROGRAM);
    }
    static void WritePage(const QString &Path)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path).path()));
        QFile page(Path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
    }

    TDocumentOpener Previous;
    QList<QUrl> Opened;
};

TEST_F(HelpCommandTest, MissingPageIsReportedOncePerCommand)
{
    ASSERT_FALSE(QFile::exists(HelpPage()));
    MessageBoxWatcher watcher;
    Form->BitBtn1Click();  // tracking stays as it is
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    EXPECT_EQ(watcher.seen, QStringList({"Glimra|Sorry, no help file available|1|0"}));
    // F1, with Shift held too, runs the same command.
    QTest::keyClick(Form->BitBtn1, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(watcher.seen.size(), 2);
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Form->Timer1->isActive());
}

// Sends a key press built on this function's stack, as Qt builds the events
// of the keyboard: consecutive presses share one address. Returns it.
[[gnu::noinline]] std::uintptr_t SendKeyPress(QWidget *receiver, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(receiver, &event);
    return reinterpret_cast<std::uintptr_t>(&event);
}

// A key that a control took, followed by F1 arriving at the window itself in
// an event at the same address: F1 is a new key, not the earlier one
// travelling on to the control's parent, and opens the help command.
TEST_F(HelpCommandTest, F1AtTheWindowAfterAKeyTakenByAControl)
{
    ASSERT_FALSE(QFile::exists(HelpPage()));
    MessageBoxWatcher watcher;
    const std::uintptr_t first = SendKeyPress(Form->Button1, Qt::Key_Space);
    const std::uintptr_t second = SendKeyPress(Form.get(), Qt::Key_F1);
    ASSERT_EQ(first, second) << "the case needs both events at one address";
    EXPECT_EQ(watcher.seen, QStringList({"Glimra|Sorry, no help file available|1|0"}));
}

// The message box takes Return and Esc, through the window as the keyboard
// sends them, whether Help was clicked or F1 pressed.
TEST_F(HelpCommandTest, MessageBoxClosesOnReturnAndEsc)
{
    ASSERT_FALSE(QFile::exists(HelpPage()));
    QApplication::setActiveWindow(Form.get());
    struct Case {
        const char *name;
        bool byF1;
        Qt::Key key;
    };
    const Case cases[] = {
        {"Help clicked, Return", false, Qt::Key_Return},
        {"Help clicked, Esc", false, Qt::Key_Escape},
        {"F1, Return", true, Qt::Key_Return},
        {"F1, Esc", true, Qt::Key_Escape},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Presses the key in the box a few times; a box that still stands
        // after that is closed by hand, and the case fails.
        int presses = 0, boxes = 0;
        bool closedByHand = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->windowHandle())
                return;
            if (presses == 0)
                ++boxes;
            if (++presses <= 5) {
                QTest::keyClick(box->windowHandle(), c.key);
            } else {
                closedByHand = true;
                box->done(0);
            }
        });
        closer.start();
        if (c.byF1)
            QTest::keyClick(Form->windowHandle(), Qt::Key_F1);
        else
            QTest::mouseClick(Form->Button2, Qt::LeftButton);
        closer.stop();
        EXPECT_EQ(boxes, 1);
        EXPECT_FALSE(closedByHand);
        EXPECT_EQ(presses, 1);
    }
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(HelpCommandTest, PageBesideTheProgramIsHandedToTheOpener)
{
    ASSERT_TRUE(QDir().mkpath(GetProgramFolder() + "help"));
    QFile page(HelpPage());
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    MessageBoxWatcher watcher;
    QApplication::setActiveWindow(Form.get());
    Form->CheckBox1->setFocus();
    QTest::keyClick(Form->CheckBox1, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(Opened, QList<QUrl>({QUrl::fromLocalFile(HelpPage())}));
    EXPECT_TRUE(watcher.seen.isEmpty());
}

TEST_F(HelpCommandTest, InstalledPageUnderThePrefixIsFoundAfterThePageBesideTheProgram)
{
    const QString Installed = InstalledHelpFolder() + "/index.htm";
    ASSERT_FALSE(QFile::exists(HelpPage()));
    WritePage(Installed);
    MessageBoxWatcher watcher;
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    EXPECT_EQ(Opened, QList<QUrl>({QUrl::fromLocalFile(Installed)}));

    // A page beside the program (a build tree) comes first.
    WritePage(HelpPage());
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    EXPECT_EQ(Opened.value(1), QUrl::fromLocalFile(HelpPage()));
    EXPECT_TRUE(watcher.seen.isEmpty());
}

// A desktop that cannot open the page (no opener, no browser, an opener
// that refuses): the page is there, so Glimra shows it in a window of its
// own, with no message box; a link in it goes to the desktop, one within the
// page stays in it.
TEST_F(HelpCommandTest, APageTheDesktopCannotOpenIsShownInAWindowOfItsOwn)
{
    ASSERT_TRUE(QDir().mkpath(GetProgramFolder() + "help"));
    QFile page(HelpPage());
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Glimra</h1><p><a href=\"https://example.org/\">site</a>"
               "</p></body></html>");
    page.close();
    SetDocumentOpener([this](const QUrl &url) {
        Opened << url;
        return false;
    });
    MessageBoxWatcher watcher;
    QTest::keyClick(Form.get(), Qt::Key_F1);
    EXPECT_TRUE(watcher.seen.isEmpty()) << watcher.seen.join(";").toStdString();
    QTextBrowser *help = Form->HelpWindow();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle().toStdString(), "Glimra Help");
    EXPECT_EQ(help->source(), QUrl::fromLocalFile(HelpPage()));
    // Rendered, not shown as its source.
    EXPECT_TRUE(help->toPlainText().startsWith("Glimra")) << help->toPlainText().toStdString();
    EXPECT_FALSE(help->toPlainText().contains("<h1>"));

    Opened.clear();
    emit help->anchorClicked(QUrl("#top"));
    EXPECT_TRUE(Opened.isEmpty());
    emit help->anchorClicked(QUrl("https://example.org/"));
    EXPECT_EQ(Opened, QList<QUrl>({QUrl("https://example.org/")}));
    EXPECT_EQ(help->source(), QUrl::fromLocalFile(HelpPage()));

    // Help again: the same window, no second one.
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    EXPECT_EQ(Form->HelpWindow(), help);
    EXPECT_TRUE(watcher.seen.isEmpty());
}

// The About window carries the same copyright line as the version note.
TEST_F(MagniFormTest, AboutShowsTheCopyrightLineOfTheBuild)
{
    QStringList Texts;
    QTimer Watcher;
    Watcher.setInterval(10);
    QObject::connect(&Watcher, &QTimer::timeout, [&] {
        if (auto *About = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            for (const QLabel *Label : About->findChildren<QLabel *>())
                Texts << Label->text();
            About->reject();
        }
    });
    Watcher.start();
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Texts.contains(QStringLiteral(GLIMRA_COPYRIGHT)))
        << Texts.join(" | ").toStdString();
    EXPECT_TRUE(
        QRegularExpression("^Copyright \\(C\\) 2003-20\\d\\d Quon\\. All rights reserved\\.$")
            .match(GLIMRA_COPYRIGHT)
            .hasMatch());
}

}  // namespace
