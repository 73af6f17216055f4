// The screen layer and the magnifier window on a real X server showing the
// test picture.

#include "E2e.h"
#include "HelpPage.h"
#include "Pattern.h"
#include "Replication.h"
#include "ScreenDC.h"
#include "x11/X11Platform.h"
#include "Unit2.h"
#include "Controls.h"
#include "quonlib.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QStatusBar>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using testsupport::PatternRgb;

// The pattern's colour as a pixel read returns it: 0x00BBGGRR.
uint32_t PatternColour(int x, int y)
{
    const uint32_t rgb = PatternRgb(x, y);
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

QRgb PatternQRgb(int x, int y) { return 0xFF000000u | PatternRgb(x, y); }

std::unique_ptr<platform::ScreenDC> X11Screen(bool shm)
{
    if (shm)
        unsetenv("GLIMRA_NO_SHM");
    else
        setenv("GLIMRA_NO_SHM", "1", 1);
    auto dc = platform::CreateX11ScreenDC();
    unsetenv("GLIMRA_NO_SHM");
    return dc;
}

// The screen area `src` replicated into a W × H picture, black off the screen.
QRgb Replicated(const QRect &src, int W, int H, int x, int y)
{
    return testsupport::ReplicatedPixel(src, W, H, x, y,
                                        QRect(0, 0, e2e::ScreenWidth, e2e::ScreenHeight),
                                        [](QPoint p) { return PatternQRgb(p.x(), p.y()); });
}

int CountMismatches(const QImage &picture, const QRect &src)
{
    int bad = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != Replicated(src, picture.width(), picture.height(), x, y)) {
                if (bad < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex
                                  << picture.pixel(x, y) << " expected "
                                  << Replicated(src, picture.width(), picture.height(), x, y);
                ++bad;
            }
    return bad;
}

class ScreenLayerTest : public testing::TestWithParam<bool> {
protected:
    // Shared memory where it is asked for and the server can use it.
    const char *ExpectedMethod() const
    {
        return GetParam() && e2e::SharedMemoryWorks() ? "shm" : "getimage";
    }
};

// Qt's connection to the server: broken by a request the server cannot
// take, after which nothing of the program works.
bool ConnectionAlive()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->connection() && !xcb_connection_has_error(x11->connection());
}

TEST_P(ScreenLayerTest, ReadsPixelsAndRectangles)
{
    auto dc = X11Screen(GetParam());
    ASSERT_TRUE(dc);
    ASSERT_TRUE(ConnectionAlive());
    EXPECT_STREQ(dc->ReadMethod(), ExpectedMethod());
    EXPECT_EQ(dc->Geometry(), QRect(0, 0, e2e::ScreenWidth, e2e::ScreenHeight));

    const QPoint points[] = {{0, 0}, {1, 1}, {300, 200}, {1279, 799}, {777, 123}};
    for (const QPoint &p : points)
        EXPECT_EQ(dc->Pixel(p.x(), p.y()), PatternColour(p.x(), p.y())) << p.x() << "," << p.y();
    EXPECT_EQ(dc->Pixel(-1, 5), platform::CLR_INVALID);
    EXPECT_EQ(dc->Pixel(1280, 5), platform::CLR_INVALID);
    EXPECT_EQ(dc->Pixel(5, 800), platform::CLR_INVALID);

    struct Case {
        QRect src;
        QSize dest;
    };
    const Case cases[] = {
        {{100, 50, 193, 177}, {193, 177}},     // 1:1
        {{600, 300, 96, 88}, {193, 177}},      // factor 2 of the designed picture
        {{640, 400, 3, 2}, {193, 177}},        // factor 64
        {{-20, -10, 96, 88}, {193, 177}},      // across the top left corner
        {{1250, 780, 64, 59}, {193, 177}},     // across the bottom right corner
        {{-500, -500, 100, 100}, {200, 200}},  // wholly off the screen
        {{0, 0, 1280, 800}, {1280, 800}},      // the whole screen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.src.x() << "," << c.src.y() << " " << c.src.width()
                                        << "x" << c.src.height());
        QImage picture(c.dest, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        dc->StretchBlt(picture, c.src);
        EXPECT_EQ(CountMismatches(picture, c.src), 0);
    }
    // Shared memory that the server could not attach would have switched it off.
    EXPECT_STREQ(dc->ReadMethod(), ExpectedMethod());
    EXPECT_TRUE(ConnectionAlive());

    // A 1:1 copy into a 24-bit bitmap, as the smooth path takes it.
    QImage copy(50, 40, QImage::Format_BGR888);
    dc->BitBlt(copy, 1260, 790);
    EXPECT_EQ(copy.pixel(0, 0), PatternQRgb(1260, 790));
    EXPECT_EQ(copy.pixel(19, 9), PatternQRgb(1279, 799));
    EXPECT_EQ(copy.pixel(20, 9), qRgb(0, 0, 0));
    EXPECT_EQ(copy.pixel(19, 10), qRgb(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlain, ScreenLayerTest, testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Shm" : "GetImage"; });

TEST(ScreenLayer, PointerPositionFollowsXTest)
{
    auto dc = platform::CreateX11ScreenDC();
    ASSERT_TRUE(dc);
    testsupport::XClient user;
    for (QPoint p : {QPoint(500, 400), QPoint(0, 0), QPoint(1279, 799)}) {
        user.MovePointer(p.x(), p.y());
        EXPECT_EQ(dc->CursorPos(), p);
    }
}

class MagnifierOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        Form = std::make_unique<TMagniForm>(platform::CreateX11ScreenDC());
        ASSERT_TRUE(Form->ScreenDC());
    }
    std::unique_ptr<TMagniForm> Form;
    testsupport::XClient User;
};

TEST_F(MagnifierOnX11, StatusTextShowsThePixelUnderThePointer)
{
    const QPoint points[] = {{700, 300}, {64, 65}, {1279, 0}};
    for (const QPoint &p : points) {
        User.MovePointer(p.x(), p.y());
        Form->Timer1Timer();
        const uint32_t rgb = PatternRgb(p.x(), p.y());
        char expected[80];
        std::snprintf(expected, sizeof expected, " r:%02X, g:%02X, b:%02X; x=%d, y=%d;", rgb >> 16,
                      rgb >> 8 & 0xFF, rgb & 0xFF, p.x(), p.y());
        EXPECT_EQ(Form->StatusText().toStdString(), expected);
    }
}

TEST_F(MagnifierOnX11, PointerOverThePictureReadsItsDevicePixel)
{
    // The window must be on the screen to get the pointer's moves.
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const QPoint origin =
        platform::LogicalToDevice(Form->Image1->screen(), Form->devicePixelRatioF(),
                                  Form->Image1->mapToGlobal(QPointF(0, 0)));
    for (const QPoint &d : {QPoint(3, 4), QPoint(17, 30), QPoint(101, 55)}) {
        const QPoint p = origin + d;
        User.MovePointer(p.x(), p.y());
        const QString expected = QString::asprintf(" x=%d, y=%d;", p.x(), p.y());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Form->StatusText().endsWith(expected); }, 3000))
            << Form->StatusText().toStdString() << " expected" << expected.toStdString();
    }
}

TEST_F(MagnifierOnX11, PictureShowsTheScreenReplicated)
{
    struct Case {
        int index, factor;
        QPoint pointer;
    };
    const Case cases[] = {
        {0, 1, {700, 300}},  {1, 2, {700, 300}},
        {7, 64, {700, 300}}, {0, 1, {3, 2}},  // across the screen's corner: black beyond it
        {1, 2, {1279, 799}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "factor " << c.factor << " at " << c.pointer.x() << "," << c.pointer.y());
        Form->RadioGroup1->SetItemIndex(c.index);
        ASSERT_EQ(MagFactor, c.factor);
        User.MovePointer(c.pointer.x(), c.pointer.y());
        Form->Timer1Timer();
        // The picture works in device pixels: 193 × 177 of them, or twice
        // as many each way on a desktop scaled by 2.
        const QImage &picture = Form->Image1->Picture();
        const qreal scale = Form->devicePixelRatioF();
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            ASSERT_EQ(scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        }
        ASSERT_EQ(picture.size(), QSize(qRound(193 * scale), qRound(177 * scale)));
        const int w = picture.width() / c.factor, h = picture.height() / c.factor;
        EXPECT_EQ(
            CountMismatches(picture, QRect(c.pointer.x() - w / 2, c.pointer.y() - h / 2, w, h)), 0);
    }
}

// While the screen is started, a tick over an unchanged area keeps its
// picture; a window appearing in the area, or the pointer moving, makes a new
// one. A server without DAMAGE is read at every tick.
TEST_F(MagnifierOnX11, TicksOverAnUnchangedScreenKeepThePicture)
{
    const bool reports = e2e::Kind != e2e::ServerKind::NoDamage;
    bool started = false;
    Form->ScreenDC()->Start([&](const platform::StartResult &r) {
        started = r.code == platform::StartResult::Started;
    });
    ASSERT_TRUE(started);
    User.MovePointer(700, 300);
    Form->Timer1Timer();
    // The default picture at factor 2 captures (652, 256) to (747, 343).
    struct Case {
        const char *name;
        std::function<void(testsupport::XClient &)> change;
        bool redraws;
        QRgb centre;  // the pointer's pixel in the picture afterwards
    };
    const Case cases[] = {
        {"nothing", [](testsupport::XClient &) {}, !reports, PatternQRgb(700, 300)},
        {"a window elsewhere", [](testsupport::XClient &x) { x.CreateFocusWindow(100, 600); },
         !reports, PatternQRgb(700, 300)},
        {"a window under the pointer",
         [](testsupport::XClient &x) { x.CreateFocusWindow(690, 290); }, true, qRgb(255, 255, 255)},
        {"the pointer moved", [this](testsupport::XClient &) { User.MovePointer(500, 200); }, true,
         PatternQRgb(500, 200)},
        {"nothing again", [](testsupport::XClient &) {}, !reports, PatternQRgb(500, 200)},
    };
    testsupport::XClient other;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change(other);
        const qint64 picture = Form->Image1->Picture().cacheKey();
        Form->Timer1Timer();
        EXPECT_EQ(Form->Image1->Picture().cacheKey() != picture, c.redraws);
        EXPECT_EQ(testsupport::PointerPixel(Form->Image1->Picture(), 2), c.centre);
    }
    Form->ScreenDC()->Stop();
}

// While tracking over a still screen the window rests, its ticks a second
// apart; a move of the user's pointer or a window appearing under it shows
// before the next of those ticks.
TEST_F(MagnifierOnX11, ARestingWindowFollowsThePointerAndTheScreen)
{
    if (e2e::Kind == e2e::ServerKind::NoDamage)
        GTEST_SKIP() << "a server that does not report changes is read at every tick";
    User.MovePointer(700, 300);
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Timer1->isActive());
    testsupport::XClient other;
    struct Case {
        const char *name;
        std::function<void()> change;
        QPoint pointer;
        QRgb centre;  // the pointer's pixel in the picture afterwards
    };
    const Case cases[] = {
        {"the pointer moved",
         [&] { User.MovePointer(500, 200); },
         {500, 200},
         PatternQRgb(500, 200)},
        {"a window under the pointer",
         [&] { other.CreateFocusWindow(490, 190); },
         {500, 200},
         qRgb(255, 255, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Timer1->interval() > 200; }, 3000));
        c.change();
        const QString at = QString::asprintf(" x=%d, y=%d;", c.pointer.x(), c.pointer.y());
        const auto shown = [&] {
            return Form->StatusText().endsWith(at) &&
                   testsupport::PointerPixel(Form->Image1->Picture(), 2) == c.centre;
        };
        EXPECT_TRUE(QTest::qWaitFor(shown, 500)) << Form->StatusText().toStdString();
    }
    Form->BitBtn1Click();
}

// The message box of a missing help page takes Return and Esc from the
// keyboard, whether Help was clicked or F1 pressed.
TEST_F(MagnifierOnX11, HelpMessageBoxClosesOnReturnAndEsc)
{
    // No page beside the program nor under its prefix.
    ASSERT_FALSE(QFile::exists(HelpPagePath(GetProgramFolder())));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const uint8_t f1 = User.Keycode(0xFFBE), enter = User.Keycode(0xFF0D),
                  esc = User.Keycode(0xFF1B);
    ASSERT_TRUE(f1 && enter && esc);
    struct Case {
        const char *name;
        bool byF1;
        uint8_t key;
    };
    const Case cases[] = {
        {"Help clicked, Return", false, enter},
        {"Help clicked, Esc", false, esc},
        {"F1, Return", true, enter},
        {"F1, Esc", true, esc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        // While the box runs its own loop, this timer presses the key in it
        // every 200 ms; a box still standing after five presses is closed by
        // hand, and the case fails.
        int presses = 0, ticks = 0;
        bool closedByHand = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || ++ticks % 10 != 0)
                return;
            if (presses++ < 5) {
                User.Key(c.key, true);
                User.Key(c.key, false);
            } else {
                closedByHand = true;
                box->done(0);
            }
        });
        closer.start();
        if (c.byF1) {
            User.Key(f1, true);
            User.Key(f1, false);
        } else {
            const QPoint at = platform::LogicalToDevice(
                Form->Button2->screen(), Form->devicePixelRatioF(),
                Form->Button2->mapToGlobal(QPointF(Form->Button2->rect().center())));
            User.MovePointer(at.x(), at.y());
            User.Button(1, true);
            User.Button(1, false);
        }
        // The command returns when its box has closed.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return presses > 0 && !QApplication::activeModalWidget(); }, 5000));
        closer.stop();
        EXPECT_FALSE(closedByHand);
        EXPECT_EQ(presses, 1);
        QTest::qWait(100);
    }
}

}  // namespace
