// The magnifier on a Wayland desktop, end to end: the real window with the
// portal screen and the portal hot keys, talking to the real portal frontend
// on the rig's private bus in front of the fake backend, which streams the
// test pattern through PipeWire and plays the user and the desktop. The
// window itself lives on a private Xvfb standing in for XWayland, whose own
// screen stays black: every picture and readout comes from the stream.

#include "Capture.h"
#include "Controls.h"
#include "HotKeys.h"
#include "Inspector.h"
#include "Pattern.h"
#include "Reading.h"
#include "PortalRig.h"
#include "Replication.h"
#include "portal/ScreenCastToken.h"
#include "ScreenDC.h"
#include "ViewMarks.h"
#include "portal/PortalPlatform.h"
#include "TickPacer.h"
#include "Unit2.h"
#include "XServer.h"
#include "filter.h"
#include "quonlib.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QRegularExpression>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using testsupport::PatternRgb;
using testsupport::PortalRig;
using testsupport::PortalRigOptions;

constexpr int WaitMs = 10000;
using TMonitors = std::vector<std::array<int, 4>>;

// The pattern as a 32-bit picture pixel, black where no monitor is.
QRgb Expected(const TMonitors &monitors, int x, int y)
{
    for (const auto &m : monitors)
        if (x >= m[0] && x < m[0] + m[2] && y >= m[1] && y < m[1] + m[3])
            return 0xFF000000u | PatternRgb(x, y);
    return 0xFF000000u;
}

QString ExpectedStatus(int x, int y, QPoint ref = {})
{
    const uint32_t rgb = PatternRgb(x, y);
    const uint32_t c = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return FormatPixelInfo(c, QPoint(x, y), ref);
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs = WaitMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// Sets environment variables for as long as it lives.
class ScopedEnvironment {
public:
    void Set(const std::string &name, const std::optional<std::string> &value)
    {
        const char *old = std::getenv(name.c_str());
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ~ScopedEnvironment()
    {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

class PortalOnRig : public testing::Test {
protected:
    void Begin(PortalRigOptions options = {})
    {
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        Rig = std::make_unique<PortalRig>(options);
        ASSERT_TRUE(Rig->Running()) << Rig->Error();
        // Glimra's environment on a Wayland desktop: the rig's bus, state
        // folder and session type, the window on XWayland (our Xvfb).
        for (const auto &[name, value] : Rig->ClientEnvironment())
            Env.Set(name, value);
        Env.Set("WAYLAND_DISPLAY", std::nullopt);
        NewForm();
    }

    void NewForm()
    {
        Form.reset();
        Form = std::make_unique<TMagniForm>(platform::CreatePortalScreenDC(),
                                            platform::CreatePortalHotKeys());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    void TearDown() override
    {
        Form.reset();
        // Whatever the test did, the window left nothing open behind it.
        if (Rig && Rig->Running()) {
            EXPECT_TRUE(WaitFor([&] { return Rig->State()["screencast_sessions"] == "0"; }));
            EXPECT_TRUE(WaitFor([&] { return Rig->State()["pending_requests"] == "0"; }));
            EXPECT_TRUE(WaitFor([&] { return Rig->State()["shortcut_sessions"] == "0"; }));
        }
        Rig.reset();
    }

    bool Tracking() const { return Form->Timer1->isActive(); }

    // Clicks Go and waits until the desktop answered.
    bool Go()
    {
        Form->BitBtn1Click();
        return WaitFor([&] { return !Form->Starting(); });
    }

    // Go, and wait for the first picture.
    void GoAndSee()
    {
        ASSERT_TRUE(Go());
        ASSERT_TRUE(Tracking()) << Form->NoticeText().toStdString();
        // A still desktop may send nothing after its first frame, which a
        // stream still settling can miss: the pointer moves until a picture
        // comes, as the user's hand would.
        int nudge = 0;
        ASSERT_TRUE(WaitFor([&] {
            if (Form->ScreenDC()->HasPicture())
                return true;
            ++nudge;
            Rig->SetPointer(1 + nudge % 2, 1);
            QTest::qWait(100);
            return Form->ScreenDC()->HasPicture();
        }));
    }

    // Moves the pointer on the desktop and waits until the screen knows.
    bool Point(int x, int y)
    {
        return Rig->SetPointer(x, y) &&
               WaitFor([&] { return Form->ScreenDC()->CursorPos() == QPoint(x, y); });
    }

    std::string State(const char *key) { return Rig->State()[key]; }

    ScopedEnvironment Env;
    std::unique_ptr<PortalRig> Rig;
    std::unique_ptr<TMagniForm> Form;
};

// The picture after a tick: the pattern around the pointer, each desktop
// pixel replicated; black off the monitors.
int CountPictureMismatches(const QImage &picture, const TMonitors &monitors, QPoint pointer,
                           int factor, bool report = true)
{
    const int W = picture.width(), H = picture.height();
    const TCaptureGeometry g = CaptureGeometry(W, H, factor, pointer);
    int bad = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QPoint source =
                testsupport::ReplicatedSource(QRect(g.origin, QSize(g.w, g.h)), W, H, x, y);
            const QRgb want = Expected(monitors, source.x(), source.y());
            if (picture.pixel(x, y) != want && ++bad <= 3 && report)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex
                              << picture.pixel(x, y) << " expected " << want;
        }
    return bad;
}

// Ticks until the picture is the pattern around `pointer`: each monitor's
// stream sends its frame in its own time, and a tick shows what has come.
bool TicksShowThePattern(TMagniForm &form, const TMonitors &monitors, QPoint pointer, int factor)
{
    return WaitFor([&] {
        form.Timer1Timer();
        return CountPictureMismatches(form.Image1->Picture(), monitors, pointer, factor, false) ==
               0;
    });
}

TEST_F(PortalOnRig, PictureIsThePatternAroundThePointer)
{
    Begin();
    const TMonitors monitors{{0, 0, 640, 480}};
    GoAndSee();
    // The factor's radio item, then pointer positions inside and at the
    // edges of the monitor.
    const std::pair<int, int> factors[] = {{2, 1}, {8, 4}};
    const QPoint points[] = {{320, 240}, {5, 7}, {639, 479}, {100, 400}};
    for (const auto &[factor, item] : factors) {
        Form->RadioGroup1->SetItemIndex(item);
        ASSERT_EQ(MagFactor, factor);
        for (const QPoint &p : points) {
            SCOPED_TRACE(testing::Message()
                         << "factor " << factor << " at " << p.x() << "," << p.y());
            ASSERT_TRUE(Point(p.x(), p.y()));
            EXPECT_TRUE(TicksShowThePattern(*Form, monitors, p, factor));
            EXPECT_EQ(Form->StatusText(), ExpectedStatus(p.x(), p.y()));
            EXPECT_EQ(CountPictureMismatches(Form->Image1->Picture(), monitors, p, factor), 0);
        }
    }
}

TEST_F(PortalOnRig, SmoothPictureIsTheResampledPattern)
{
    Begin();
    GoAndSee();
    Form->CheckBox1->setChecked(true);
    for (const auto &[factor, item] : {std::pair{2, 1}, std::pair{8, 4}}) {
        Form->RadioGroup1->SetItemIndex(item);
        const QPoint p(300, 200);
        ASSERT_TRUE(Point(p.x(), p.y()));
        Form->Timer1Timer();
        const QImage &picture = Form->Image1->Picture();
        const int W = picture.width(), H = picture.height();
        const TCaptureGeometry g = CaptureGeometry(W, H, factor, p);
        QImage source(g.w, g.h, QImage::Format_BGR888);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                source.setPixel(x, y, PatternRgb(g.origin.x() + x, g.origin.y() + y));
        QImage dest(W, H, QImage::Format_BGR888);
        dest.fill(Qt::white);
        ASSERT_TRUE(StretchBitmap(source, dest, TRect{0, 0, g.w, g.h}));
        int bad = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (picture.pixel(x, y) != dest.pixel(x, y) && ++bad <= 3)
                    ADD_FAILURE() << "factor " << factor << " pixel (" << x << ", " << y << ")";
        EXPECT_EQ(bad, 0) << "factor " << factor;
    }
}

// The readout on several monitor layouts: positions are the monitor's place
// plus the pixel in its stream, negative x written unsigned as on X11.
TEST_F(PortalOnRig, StatusLineOnMonitorLayouts)
{
    struct Layout {
        const char *what;
        TMonitors monitors;
        std::vector<QPoint> points;
    };
    const Layout layouts[] = {
        {"one monitor", {{0, 0, 640, 480}}, {{0, 0}, {1, 1}, {100, 200}, {639, 479}}},
        {"two side by side",
         {{0, 0, 640, 480}, {640, 0, 800, 600}},
         {{639, 100}, {640, 100}, {641, 599}, {1439, 0}}},
        {"one left of the primary",
         {{-640, 0, 640, 480}, {0, 0, 640, 480}},
         {{-5, 10}, {-640, 0}, {-1, 479}, {0, 5}, {300, 300}}},
    };
    Begin();
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.what);
        ASSERT_TRUE(Rig->SetMonitors(layout.monitors));
        ASSERT_TRUE(Go());
        ASSERT_TRUE(Tracking());
        ASSERT_TRUE(
            WaitFor([&] { return State("streams") == std::to_string(layout.monitors.size()); }));
        for (const QPoint &p : layout.points) {
            SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
            ASSERT_TRUE(Rig->SetPointer(p.x(), p.y()));
            // The pointer's move alone rewrites the readout, as the hook does.
            const QString want = ExpectedStatus(p.x(), p.y());
            EXPECT_TRUE(WaitFor([&] { return Form->StatusText() == want; }))
                << Form->StatusText().toStdString() << " expected " << want.toStdString();
            EXPECT_TRUE(TicksShowThePattern(*Form, layout.monitors, p, 2));
            EXPECT_EQ(Form->StatusText(), want);
            EXPECT_EQ(CountPictureMismatches(Form->Image1->Picture(), layout.monitors, p, 2), 0);
        }
        Form->BitBtn1Click();
        ASSERT_FALSE(Tracking());
        ASSERT_TRUE(WaitFor([&] { return State("screencast_sessions") == "0"; }));
    }
    // As on X11: x left of the primary monitor is written unsigned.
    EXPECT_TRUE(ExpectedStatus(-5, 10).endsWith(" x=4294967291, y=10;"));
}

TEST_F(PortalOnRig, HotKeysThroughGlobalShortcuts)
{
    Begin();
    GoAndSee();
    ASSERT_TRUE(WaitFor([&] { return State("shortcut_sessions") == "1"; }));
    EXPECT_EQ(State("shortcuts"),
              "stop,set-reference,clear-reference,copy-colour,zoom-in,zoom-out");
    EXPECT_EQ(State("shortcut_session_token"), "glimra");
    EXPECT_TRUE(Form->NoticeText().isEmpty()) << Form->NoticeText().toStdString();

    ASSERT_TRUE(Point(300, 200));
    const QString colour = ColourHex(Form->ScreenDC()->Pixel(300, 200));
    ASSERT_TRUE(Rig->Activate("copy-colour"));
    EXPECT_TRUE(WaitFor([&] { return QGuiApplication::clipboard()->text() == colour; }))
        << QGuiApplication::clipboard()->text().toStdString() << " expected "
        << colour.toStdString();

    ASSERT_TRUE(Point(500, 400));
    ASSERT_TRUE(Rig->Activate("set-reference"));
    ASSERT_TRUE(WaitFor([] { return RefPoint == QPoint(500, 400); }));
    ASSERT_TRUE(Point(510, 380));
    EXPECT_TRUE(WaitFor([&] { return Form->StatusText().endsWith(" Dx=10; Dy=-20;"); }))
        << Form->StatusText().toStdString();
    ASSERT_TRUE(Rig->Activate("clear-reference"));
    ASSERT_TRUE(WaitFor([] { return RefPoint == QPoint(0, 0); }));
    const int factor = MagFactor;
    ASSERT_TRUE(Rig->Activate("zoom-in"));
    EXPECT_TRUE(WaitFor([factor] { return MagFactor > factor; })) << int(MagFactor);
    const int zoomed = MagFactor;
    ASSERT_TRUE(Rig->Activate("zoom-out"));
    EXPECT_TRUE(WaitFor([zoomed] { return MagFactor < zoomed; })) << int(MagFactor);
    ASSERT_TRUE(Rig->Activate("stop"));
    ASSERT_TRUE(WaitFor([&] { return !Tracking(); }));
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    // Released on stop, the screen's session closed with it.
    EXPECT_TRUE(WaitFor([&] { return State("shortcut_sessions") == "0"; }));
    EXPECT_TRUE(WaitFor([&] { return State("screencast_sessions") == "0"; }));

    // The second start binds the same shortcuts under the same token.
    GoAndSee();
    ASSERT_TRUE(WaitFor([&] { return State("shortcut_sessions") == "1"; }));
    EXPECT_EQ(State("shortcut_session_token"), "glimra");
    ASSERT_TRUE(Rig->Activate("stop"));
    EXPECT_TRUE(WaitFor([&] { return !Tracking(); }));
}

// One monitor of two shared, and the pointer moved onto the other: the
// stream says it shows no pointer. The notice says the pointer is outside
// the shared screen, the desktop's keys act on nothing and say so, and all
// is as before once the pointer is back.
TEST_F(PortalOnRig, APointerOnAMonitorNotSharedIsSaidAndNotActedOn)
{
    Begin();
    ASSERT_TRUE(Rig->SetMonitors({{0, 0, 640, 480}}));
    GoAndSee();
    ASSERT_TRUE(WaitFor([&] { return State("shortcut_sessions") == "1"; }));
    ASSERT_TRUE(Point(300, 200));
    Form->Timer1Timer();
    const QString reading = Form->StatusText();
    ASSERT_EQ(reading, ExpectedStatus(300, 200));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Beyond the shared monitor's right edge, where the other one lies.
    ASSERT_TRUE(Rig->SetPointer(900, 200));
    EXPECT_TRUE(WaitFor([&] {
        return Form->NoticeText() == QLatin1String("The pointer is outside the shared screen.");
    })) << Form->NoticeText().toStdString();
    EXPECT_EQ(Form->StatusText(), reading);
    ASSERT_TRUE(Rig->Activate("set-reference"));
    EXPECT_TRUE(WaitFor([&] { return Form->NoticeText().contains("F10 set no reference point"); }))
        << Form->NoticeText().toStdString();
    ASSERT_TRUE(Rig->Activate("copy-colour"));
    EXPECT_TRUE(WaitFor([&] { return Form->NoticeText().contains("Nothing was copied"); }))
        << Form->NoticeText().toStdString();
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");

    ASSERT_TRUE(Point(310, 200));
    EXPECT_TRUE(WaitFor([&] { return Form->NoticeText().isEmpty(); }))
        << Form->NoticeText().toStdString();
    EXPECT_TRUE(WaitFor([&] { return Form->StatusText() == ExpectedStatus(310, 200); }))
        << Form->StatusText().toStdString();
    Form->BitBtn1Click();
}

TEST_F(PortalOnRig, WithoutGlobalShortcutsTheKeysWorkWithTheFocus)
{
    PortalRigOptions options;
    options.globalShortcuts = false;
    Begin(options);
    GoAndSee();
    ASSERT_TRUE(WaitFor([&] { return !Form->NoticeText().isEmpty(); }));
    EXPECT_EQ(Form->NoticeText(), platform::FocusOnlyNotice());
    ASSERT_TRUE(Point(200, 100));
    Form->Timer1Timer();
    EXPECT_EQ(Form->StatusText(), ExpectedStatus(200, 100));
    QTest::keyClick(Form->windowHandle(), Qt::Key_F10);
    EXPECT_EQ(RefPoint, QPoint(200, 100));
    QTest::keyClick(Form->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(Tracking());
}

TEST_F(PortalOnRig, DenialLeavesGlimraStoppedWithOneLine)
{
    Begin();
    ASSERT_TRUE(Rig->SetConsent("deny"));
    ASSERT_TRUE(Go());
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_TRUE(Form->StatusText().isEmpty());
    EXPECT_FALSE(Form->Image1->Picture().isNull());
    EXPECT_EQ(Form->NoticeText().toStdString(), "Screen sharing was not allowed; Go asks again.");
    EXPECT_EQ(State("start_calls"), "1");
    EXPECT_FALSE(QFileInfo::exists(platform::ScreenCastTokenPath()));

    // Asked again, granted.
    ASSERT_TRUE(Rig->SetConsent("grant"));
    GoAndSee();
    EXPECT_TRUE(Form->NoticeText().isEmpty());
}

TEST_F(PortalOnRig, AnOpenQuestionIsClosedOnWithdrawalAndOnExit)
{
    Begin();
    ASSERT_TRUE(Rig->SetConsent("hold"));
    Form->BitBtn1Click();
    ASSERT_TRUE(WaitFor([&] { return State("pending_requests") == "1"; }));
    EXPECT_TRUE(Form->Starting());
    // A second click withdraws the question.
    Form->BitBtn1Click();
    EXPECT_FALSE(Form->Starting());
    EXPECT_FALSE(Tracking());
    EXPECT_TRUE(WaitFor([&] { return State("pending_requests") == "0"; }));
    EXPECT_TRUE(WaitFor([&] { return State("screencast_sessions") == "0"; }));

    // Closing the window with the question open closes it too.
    Form->BitBtn1Click();
    ASSERT_TRUE(WaitFor([&] { return State("pending_requests") == "1"; }));
    Form.reset();
    EXPECT_TRUE(WaitFor([&] { return State("pending_requests") == "0"; }));
    EXPECT_TRUE(WaitFor([&] { return State("screencast_sessions") == "0"; }));
}

// A question withdrawn while the portal has not yet answered CreateSession
// (or BindShortcuts) is closed: nothing stays pending, no session stays.
TEST_F(PortalOnRig, AQuestionWithdrawnBeforeTheSessionIsClosed)
{
    struct Case {
        const char *held;
        bool screen;  // the screen's question, else the shortcuts'
    };
    const Case cases[] = {
        {"ScreenCast.CreateSession", true},
        {"GlobalShortcuts.CreateSession", false},
        {"GlobalShortcuts.BindShortcuts", false},
    };
    Begin();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held);
        ASSERT_TRUE(Rig->SetHold(c.held));
        if (c.screen) {
            Form->BitBtn1Click();
            ASSERT_TRUE(WaitFor([&] { return State("pending_requests") == "1"; }));
            EXPECT_TRUE(Form->Starting());
            // The second click withdraws it.
            Form->BitBtn1Click();
            EXPECT_FALSE(Form->Starting());
        } else {
            // The keys are bound when tracking starts and released when it
            // stops.
            GoAndSee();
            ASSERT_TRUE(WaitFor([&] { return State("pending_requests") == "1"; }));
            Form->BitBtn1Click();
        }
        EXPECT_FALSE(Tracking());
        EXPECT_TRUE(WaitFor([&] { return State("pending_requests") == "0"; }));
        EXPECT_TRUE(WaitFor([&] { return State("screencast_sessions") == "0"; }));
        EXPECT_TRUE(WaitFor([&] { return State("shortcut_sessions") == "0"; }));
        ASSERT_TRUE(Rig->SetHold(""));
    }
    // And the next start goes through.
    GoAndSee();
}

// A portal method answered with an error (here the backend's SelectSources)
// is a failure, not a refusal; a stored answer is dropped and the start
// tried once more without it.
TEST_F(PortalOnRig, AnErrorAnswerIsAFailure)
{
    Begin();
    ASSERT_TRUE(Rig->SetFailSelect(true));
    ASSERT_TRUE(Go());
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Form->NoticeText().toStdString(), "The desktop could not share its screen.");
    EXPECT_EQ(State("create_calls"), "1");
    EXPECT_EQ(State("start_calls"), "0");

    platform::SaveScreenCastToken(QStringLiteral("a-stored-answer"));
    ASSERT_FALSE(platform::LoadScreenCastToken().isEmpty());
    ASSERT_TRUE(Go());
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Form->NoticeText().toStdString(), "The desktop could not share its screen.");
    EXPECT_EQ(State("create_calls"), "3") << "one try with the stored answer, one without";
    EXPECT_TRUE(platform::LoadScreenCastToken().isEmpty());
}

TEST_F(PortalOnRig, TheDesktopEndingTheStreamStopsAsEscDoes)
{
    Begin();
    GoAndSee();
    ASSERT_TRUE(Point(100, 100));
    Form->Timer1Timer();
    const QString status = Form->StatusText();
    ASSERT_TRUE(Rig->EndSession());
    ASSERT_TRUE(WaitFor([&] { return !Tracking(); }));
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_FALSE(Form->HookInstalled());
    EXPECT_EQ(Form->StatusText(), status);
    EXPECT_TRUE(WaitFor([&] { return State("shortcut_sessions") == "0"; }));
    // And it starts again.
    GoAndSee();
}

TEST_F(PortalOnRig, TheRestoreTokenSparesTheQuestion)
{
    Begin();
    GoAndSee();
    EXPECT_EQ(State("dialogs"), "1");
    Form->BitBtn1Click();
    const QString path = platform::ScreenCastTokenPath();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, 0);

    // A second start of the program: no question.
    NewForm();
    GoAndSee();
    EXPECT_EQ(State("restore_data_seen"), "true");
    EXPECT_EQ(State("dialogs"), "1");
    EXPECT_EQ(State("start_calls"), "2");
    Form->BitBtn1Click();

    // A damaged token is dropped and the question asked again.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a token\n\x01\x02");
    }
    NewForm();
    GoAndSee();
    EXPECT_EQ(State("restore_data_seen"), "false");
    EXPECT_EQ(State("dialogs"), "2");
    EXPECT_EQ(platform::LoadScreenCastToken().isEmpty(), false);
    Form->BitBtn1Click();
}

// A state folder that is not the user's own (here a link in its place) is
// neither read nor written: no answer is kept, the desktop asks at every Go,
// and a notice says why, naming the folder.
TEST_F(PortalOnRig, AStateFolderNotOursKeepsNoAnswerAndSaysWhy)
{
    Begin();
    const QString folder = QFileInfo(platform::ScreenCastTokenPath()).absolutePath();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    for (int go = 1; go <= 2; ++go) {
        SCOPED_TRACE(go);
        GoAndSee();
        EXPECT_EQ(State("dialogs"), std::to_string(go));
        EXPECT_EQ(State("restore_data_seen"), "false");
        EXPECT_TRUE(Form->NoticeText().contains(folder)) << Form->NoticeText().toStdString();
        EXPECT_EQ(
            QDir(elsewhere.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
        Form->BitBtn1Click();
    }
}

// The window rests: its ticks come at the slow interval of a still desktop.
bool Resting(TMagniForm &form) { return form.Timer1->interval() == TTickPacer::RestInterval; }

// Pushes the resting window's next tick a minute out: whatever shows before
// then was shown by the screen waking the window.
void OnlyAWakeTicks(TMagniForm &form) { form.Timer1->start(60000); }

// The pattern's colour at (x, y) as a picture pixel.
QRgb PatternQRgb(int x, int y) { return 0xFF000000u | PatternRgb(x, y); }

// A still desktop sends nothing, so tracking over it rests: no tick draws
// (the picture is not touched), and a pointer move after the rest shows,
// picture and readout, at the tick the screen wakes.
TEST_F(PortalOnRig, AtRestNoTickDrawsAndAMoveWakesIt)
{
    Begin();
    GoAndSee();
    ASSERT_TRUE(Point(300, 200));
    ASSERT_TRUE(WaitFor([&] { return Resting(*Form); }, 5000))
        << "never rested; interval " << Form->Timer1->interval();
    const qint64 picture = Form->Image1->Picture().cacheKey();
    const QString status = Form->StatusText();
    QTest::qWait(3000);
    EXPECT_TRUE(Resting(*Form));
    EXPECT_EQ(Form->Image1->Picture().cacheKey(), picture) << "a tick drew at rest";
    EXPECT_EQ(Form->StatusText(), status);

    OnlyAWakeTicks(*Form);
    ASSERT_TRUE(Rig->SetPointer(420, 260));
    const auto shown = [&] {
        return Form->StatusText().endsWith(" x=420, y=260;") &&
               testsupport::PointerPixel(Form->Image1->Picture(), MagFactor) ==
                   PatternQRgb(420, 260);
    };
    EXPECT_TRUE(WaitFor(shown)) << Form->StatusText().toStdString();
}

// A picture that changes under the resting magnifier wakes it; where the
// desktop says what changed, a change elsewhere lets it rest.
class PortalDamage : public PortalOnRig, public testing::WithParamInterface<bool> {};

TEST_P(PortalDamage, AChangeUnderTheAreaWakesTheRest)
{
    const bool damage = GetParam();
    Begin();
    ASSERT_TRUE(Rig->SetDamage(damage));
    GoAndSee();
    ASSERT_TRUE(Point(100, 100));
    ASSERT_TRUE(WaitFor([&] { return Resting(*Form); }, 5000));
    OnlyAWakeTicks(*Form);
    if (damage) {
        const qint64 picture = Form->Image1->Picture().cacheKey();
        ASSERT_TRUE(Rig->Paint(600, 440, 20, 20, 0x00FF00));
        QTest::qWait(1000);
        EXPECT_EQ(Form->Image1->Picture().cacheKey(), picture)
            << "woken by a change outside the area";
    }
    ASSERT_TRUE(Rig->Paint(95, 95, 10, 10, 0x123456));
    EXPECT_TRUE(WaitFor([&] {
        return testsupport::PointerPixel(Form->Image1->Picture(), MagFactor) == 0xFF123456u;
    }));
    EXPECT_TRUE(WaitFor([&] { return Form->StatusText().startsWith(" r:12, g:34, b:56;"); }))
        << Form->StatusText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Frames, PortalDamage, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "WithDamage" : "WithoutDamage");
                         });

// The desktop can end the sharing without a Closed signal: its casting side
// drops the stream's node, its portal service dies, or PipeWire itself (the
// connection fails). Or another PipeWire client destroys only Glimra's own
// stream after it ran, the desktop's node and session left as they are.
// Each stops tracking as Esc does, with the notice.
struct EndCase {
    const char *name;
    bool (PortalRig::*end)();
};

void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

class PortalStreamEnd : public PortalOnRig, public testing::WithParamInterface<EndCase> {};

TEST_P(PortalStreamEnd, StopsWithTheNotice)
{
    Begin();
    GoAndSee();
    ASSERT_TRUE(Point(100, 100));
    ASSERT_EQ(State("streams"), "1");
    ASSERT_TRUE(((*Rig).*GetParam().end)());
    EXPECT_TRUE(WaitFor([&] { return !Tracking(); }, 5000));
    EXPECT_EQ(Form->BitBtn1->text(), "&Go");
    EXPECT_FALSE(Form->HookInstalled());
    EXPECT_TRUE(Form->NoticeText().contains("The desktop ended the screen sharing."))
        << Form->NoticeText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktop, PortalStreamEnd,
                         testing::Values(EndCase{"NodeDropped", &PortalRig::DropStreams},
                                         EndCase{"BackendKilled", &PortalRig::KillBackend},
                                         EndCase{"PipeWireKilled", &PortalRig::KillPipeWire},
                                         EndCase{"OwnStreamDropped", &PortalRig::DropConsumers}),
                         [](const testing::TestParamInfo<EndCase> &info) {
                             return std::string(info.param.name);
                         });

// The share question is tied to the window it was asked from.
TEST_F(PortalOnRig, TheQuestionNamesTheWindow)
{
    Begin();
    ASSERT_TRUE(Go());
    ASSERT_TRUE(Tracking());
    EXPECT_EQ(State("parent_window"),
              "x11:" + QString::number(Form->window()->winId(), 16).toStdString());
}

struct FormatCase {
    const char *format;
    unsigned padding;
};
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.format << " padding " << c.padding; }

class PortalFormats : public PortalOnRig, public testing::WithParamInterface<FormatCase> {};

TEST_P(PortalFormats, AnyByteOrderAndStride)
{
    Begin();
    ASSERT_TRUE(Rig->SetFormat(GetParam().format));
    ASSERT_TRUE(Rig->SetStridePadding(GetParam().padding));
    GoAndSee();
    const TMonitors monitors{{0, 0, 640, 480}};
    for (const QPoint &p : {QPoint(77, 333), QPoint(630, 5)}) {
        ASSERT_TRUE(Point(p.x(), p.y()));
        Form->Timer1Timer();
        EXPECT_EQ(Form->StatusText(), ExpectedStatus(p.x(), p.y()));
        EXPECT_EQ(CountPictureMismatches(Form->Image1->Picture(), monitors, p, 2), 0);
    }
    // The single-pixel reads too (the copy-colour key, pointer moves between
    // ticks): every row, both edges.
    for (const QPoint &p :
         {QPoint(0, 0), QPoint(639, 1), QPoint(1, 478), QPoint(638, 479), QPoint(333, 77)}) {
        const uint32_t rgb = PatternRgb(p.x(), p.y());
        EXPECT_EQ(Form->ScreenDC()->Pixel(p.x(), p.y()),
                  (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16)
            << p.x() << "," << p.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PortalFormats,
                         testing::Values(FormatCase{"BGRx", 0}, FormatCase{"BGRA", 12},
                                         FormatCase{"RGBx", 4}, FormatCase{"RGBA", 0},
                                         FormatCase{"BGRx", 36}),
                         [](const testing::TestParamInfo<FormatCase> &info) {
                             return std::string(info.param.format) + "_pad" +
                                    std::to_string(info.param.padding);
                         });

TEST_F(PortalOnRig, NoFrameYetLeavesPictureAndReadout)
{
    Begin();
    ASSERT_TRUE(Rig->SetSendFrames(false));
    ASSERT_TRUE(Go());
    ASSERT_TRUE(Tracking());
    const QImage before = Form->Image1->Picture();
    QTest::qWait(500);
    Form->Timer1Timer();
    EXPECT_FALSE(Form->ScreenDC()->HasPicture());
    EXPECT_TRUE(Form->StatusText().isEmpty()) << Form->StatusText().toStdString();
    EXPECT_TRUE(Form->Image1->Picture() == before);
    // Stopping works as ever.
    Form->BitBtn1Click();
    EXPECT_FALSE(Tracking());
}

TEST_F(PortalOnRig, StopClosesTheSession)
{
    Begin();
    GoAndSee();
    EXPECT_EQ(State("screencast_sessions"), "1");
    EXPECT_EQ(State("streams"), "1");
    Form->BitBtn1Click();
    EXPECT_TRUE(WaitFor([&] { return State("screencast_sessions") == "0"; }));
    EXPECT_TRUE(WaitFor([&] { return State("streams") == "0"; }));
    EXPECT_TRUE(WaitFor([&] { return State("shortcut_sessions") == "0"; }));
    EXPECT_EQ(State("pending_requests"), "0");
}

TEST_F(PortalOnRig, WithoutPointerMetadataItSaysSo)
{
    PortalRigOptions options;
    options.cursorMetadata = false;
    Begin(options);
    ASSERT_TRUE(Rig->SetCursorMetadata(false));
    GoAndSee();
    EXPECT_TRUE(Form->NoticeText().contains("does not tell where the pointer is"))
        << Form->NoticeText().toStdString();
    // The picture still comes, around the pointer as the window system
    // knows it.
    Form->Timer1Timer();
    EXPECT_FALSE(Form->StatusText().isEmpty());
}

// The pattern's colour at (x, y) as the readout keeps it: 0x00BBGGRR.
uint32_t PatternColour(QPoint p)
{
    const uint32_t rgb = PatternRgb(p.x(), p.y());
    return ColourOf(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
}

// The Inspector on the streamed desktop, as on X11: Ctrl+I opens it while
// tracking, and it follows the streamed pointer over the stream's pixels.
// Every expected text is made from a colour or a block known from the
// stream, never from what the Inspector read.
TEST_F(PortalOnRig, TheInspectorReadsTheStreamUnderThePointer)
{
    Begin();
    // The streamed monitor is larger than the window's X screen (1024 × 768),
    // as the stream of a scaled desktop (device pixels) is larger than
    // XWayland's screen (logical pixels): only the stream says where its
    // monitor ends and how large its pixels are.
    ASSERT_TRUE(Rig->SetMonitors({{0, 0, 1280, 800}}));
    // Frames say what changed, as a real desktop's do.
    ASSERT_TRUE(Rig->SetDamage(true));
    GoAndSee();
    QElapsedTimer streaming;
    streaming.start();
    const QPoint a(300, 200), b(520, 20);
    ASSERT_TRUE(Point(a.x(), a.y()));
    QApplication::setActiveWindow(Form.get());
    QTest::keyClick(Form.get(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(Form->InspectorOpen());
    const TInspector &inspector = *Form->Inspector();

    const auto shows = [&](TInspectorRow row, const QString &want) {
        EXPECT_TRUE(WaitFor([&] { return inspector.RowText(row) == want; }))
            << "row " << int(row) << ": " << inspector.RowText(row).toStdString() << " expected "
            << want.toStdString();
    };
    const auto showsColour = [&](uint32_t colour) {
        for (TNotation n : AllNotations)
            shows(TInspectorRow(int(n)), ColourNotation(colour, n));
    };

    // The colour rows: the stream pixel under the streamed pointer.
    showsColour(PatternColour(a));

    // F10 from the desktop's shortcut sets the reference point; the pointer
    // moves on and the rows follow it, the contrast and the distance
    // between the two stream pixels.
    ASSERT_TRUE(Rig->Activate("set-reference"));
    ASSERT_TRUE(WaitFor([&] { return RefPoint == a; }));
    ASSERT_TRUE(Rig->SetPointer(b.x(), b.y()));
    showsColour(PatternColour(b));
    const auto contrast = [](uint32_t x, uint32_t y) {
        const double ratio = ContrastRatio(x, y);
        return ContrastText(ratio) + "  " + ContrastMarksText(ContrastMarks(ratio));
    };
    shows(TInspectorRow::Reference, ColourNotation(PatternColour(a), TNotation::Hex));
    shows(TInspectorRow::Contrast, contrast(PatternColour(b), PatternColour(a)));
    shows(TInspectorRow::Distance, DistanceRowText(Distance(b, a, std::nullopt)));

    // The reference pixel is read live: painted over on the desktop, far
    // from the magnified area, it wakes the resting window, and the contrast
    // changes with the pointer where it was. (The rig's frames say that all
    // changed for the stream's first half second.)
    ASSERT_TRUE(WaitFor([&] { return Resting(*Form) && streaming.elapsed() > 1000; }));
    const uint32_t navy = ColourOf(0x00, 0x00, 0x80);
    ASSERT_TRUE(Rig->Paint(a.x(), a.y(), 1, 1, 0x000080));
    shows(TInspectorRow::Reference, ColourNotation(navy, TNotation::Hex));
    shows(TInspectorRow::Contrast, contrast(PatternColour(b), navy));

    // A flat block painted on the stream, across the X screen's right edge:
    // the spacing is its size, up to its edges on either side.
    const QRect block(980, 500, 100, 40);
    const uint32_t steel = ColourOf(0x10, 0x60, 0x90);
    ASSERT_TRUE(Rig->Paint(block.x(), block.y(), block.width(), block.height(), 0x106090));
    const QPoint c(1010, 510);
    ASSERT_TRUE(Rig->SetPointer(c.x(), c.y()));
    showsColour(steel);
    TSpacing spacing;
    spacing.at = c;
    spacing.row = {block.left(), block.right()};
    spacing.column = {block.top(), block.bottom()};
    shows(TInspectorRow::Spacing, SpacingText(spacing));
    shows(TInspectorRow::Distance, DistanceRowText(Distance(c, a, std::nullopt)));
}

// The portal frontend's global shortcuts, played by the test in place of
// the real frontend (which sends a client only its own sessions' signals):
// every request is granted at once, and Activated is sent for any session
// path the test names, as a desktop may.
class ShortcutsFrontend : public QDBusVirtualObject {
public:
    explicit ShortcutsFrontend(QDBusConnection bus) : FBus(bus) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &m, const QDBusConnection &) override
    {
        const QString iface = m.interface(), member = m.member();
        if (iface == QLatin1String("org.freedesktop.DBus.Properties") && member == "GetAll") {
            QVariantMap properties;
            if (m.arguments().value(0).toString() == ShortcutsInterface)
                properties.insert("version", 1u);
            FBus.send(m.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (member == QLatin1String("Close")) {
            FBus.send(m.createReply());
            return true;
        }
        if (iface != ShortcutsInterface)
            return false;
        const QVariantMap options =
            qdbus_cast<QVariantMap>(m.arguments().last().value<QDBusArgument>());
        QString sender = m.service().mid(1);
        sender.replace('.', '_');
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value("handle_token").toString());
        FBus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            Session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value("session_handle_token").toString());
            results.insert("session_handle", Session);
        } else if (member == QLatin1String("BindShortcuts")) {
            Bound = true;
        }
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << 0u << QVariant::fromValue(results);
        FBus.send(response);
        return true;
    }

    void Activate(const QString &session, const QString &id)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                       ShortcutsInterface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id
               << QVariant::fromValue(qulonglong(0)) << QVariant::fromValue(QVariantMap());
        FBus.send(signal);
    }

    QString Session;
    bool Bound = false;

private:
    static inline const QString ShortcutsInterface =
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    QDBusConnection FBus;
};

// The view over the stream: a deuteranope's picture of a red block while the
// readout reads red, and the grid at 16 over it.
TEST_F(PortalOnRig, TheViewOverTheStream)
{
    Begin();
    GoAndSee();
    ASSERT_TRUE(Rig->Paint(200, 150, 240, 180, 0xFF0000));
    const QPoint p(320, 240);
    ASSERT_TRUE(Point(p.x(), p.y()));
    TPictureView v;
    v.colours.colours = view::TColours::Deuteranopia;
    Form->SetView(v);
    ASSERT_TRUE(WaitFor([&] {
        Form->Timer1Timer();
        const QImage &picture = Form->Image1->Picture();
        return !picture.isNull() &&
               (picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF) == 0x939300u;
    }));
    EXPECT_TRUE(Form->StatusText().startsWith(QStringLiteral(" r:FF, g:00, b:00; x=320, y=240;")))
        << Form->StatusText().toStdString();

    v = TPictureView();
    v.marks.grid = true;
    Form->SetView(v);
    Form->RadioGroup1->SetItemIndex(5);
    ASSERT_EQ(MagFactor, 16);
    Form->Timer1Timer();
    const QImage picture = Form->Image1->Picture().convertToFormat(QImage::Format_RGB32);
    const QImage shown = Form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), picture.size());
    const TCaptureGeometry g = CaptureGeometry(picture.width(), picture.height(), 16, p);
    const auto firstOfBlock = [](int d, int size, int pixels) {
        return d > 0 && d * size / pixels != (d - 1) * size / pixels;
    };
    const QRgb red = qRgb(255, 0, 0), line = view::GridShade(red);
    int lines = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            ASSERT_EQ(picture.pixel(x, y), red) << x << "," << y;
            if (shown.pixel(x, y) == line) {
                ++lines;
                EXPECT_TRUE(firstOfBlock(x, g.w, picture.width()) ||
                            firstOfBlock(y, g.h, picture.height()))
                    << x << "," << y;
            } else {
                ASSERT_EQ(shown.pixel(x, y), red) << x << "," << y;
            }
        }
    EXPECT_GT(lines, picture.width() + picture.height());
}

// An activation is obeyed only from the session the keys were bound in: not
// from another program's session, nor from another session of this one.
TEST(PortalShortcuts, AnotherSessionsActivationIsIgnored)
{
    PortalRigOptions options;
    options.frontend = false;
    PortalRig rig(options);
    ASSERT_TRUE(rig.Running()) << rig.Error();
    ScopedEnvironment env;
    for (const auto &[name, value] : rig.ClientEnvironment())
        env.Set(name, value);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(rig.BusAddress()),
                                                        QStringLiteral("shortcuts-frontend"));
    ShortcutsFrontend frontend(bus);
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                          &frontend, QDBusConnection::SubPath));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    {
        std::unique_ptr<platform::HotKeys> keys = platform::CreatePortalHotKeys();
        std::vector<int> pressed;
        keys->OnHotKey = [&](int id) { pressed.push_back(id); };
        ASSERT_TRUE(keys->Register(7, platform::KeyEscape, platform::NoModifier));
        ASSERT_TRUE(WaitFor([&] { return frontend.Bound; }));
        const QString ours = frontend.Session;
        const QString others[] = {
            QString(ours).replace(QRegularExpression("/[^/]*$"), "/another_session"),
            QString(ours).replace(QRegularExpression("/session/[^/]*/"),
                                  "/session/1_99/"),  // another program's
        };
        for (const QString &other : others)
            frontend.Activate(other, "stop");
        // Sent after the others on the same connection: when it has been
        // obeyed, the others have been seen.
        frontend.Activate(ours, "stop");
        ASSERT_TRUE(WaitFor([&] { return !pressed.empty(); }));
        EXPECT_EQ(pressed, std::vector<int>{7});
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("shortcuts-frontend"));
}

// Glimra started as on a Wayland session with XWayland, against the rig.
void StartAsOnWayland(PortalRig &rig, QProcess &glimra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : rig.ClientEnvironment())
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    glimra.setProcessEnvironment(env);
    glimra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    glimra.start(QStringLiteral(GLIMRA_PROGRAM), {});
}

#ifdef GLIMRA_PROGRAM
// The program itself, started as a desktop starts it on a Wayland session
// with XWayland: it picks the portal and keeps its window on X11 by itself.
TEST(PortalProgram, AWaylandSessionUsesThePortal)
{
    PortalRig rig;
    ASSERT_TRUE(rig.Running()) << rig.Error();
    QProcess glimra;
    StartAsOnWayland(rig, glimra);
    ASSERT_TRUE(glimra.waitForStarted());

    // Go, clicked where the window puts it: no window manager moves it from
    // its designed place. Clicked again only if the first click came before
    // the window was there.
    testsupport::XClient user;
    ASSERT_TRUE(user.Connected());
    const QPoint go = TMagniForm::DesignedPosition + QPoint(8 + 32, 16 + 12);
    const auto click = [&] {
        user.MovePointer(go.x(), go.y());
        user.Button(1, true);
        user.Button(1, false);
        user.Sync();
    };
    const auto state = [&](const char *key) { return rig.State()[key]; };
    bool started = false;
    for (int i = 0; i < 10 && !started; ++i) {
        click();
        started = WaitFor([&] { return state("start_calls") != "0"; }, 1000);
    }
    ASSERT_TRUE(started);
    EXPECT_TRUE(WaitFor([&] { return state("screencast_sessions") == "1"; }));
    EXPECT_TRUE(WaitFor([&] { return state("shortcut_sessions") == "1"; }));
    EXPECT_EQ(state("shortcut_session_token"), "glimra");

    // Esc from the desktop stops; the sessions close.
    ASSERT_TRUE(rig.Activate("stop"));
    EXPECT_TRUE(WaitFor([&] { return state("screencast_sessions") == "0"; }));
    EXPECT_TRUE(WaitFor([&] { return state("shortcut_sessions") == "0"; }));

    // Go again: the remembered answer, no second question.
    click();
    EXPECT_TRUE(WaitFor([&] { return state("start_calls") == "2"; }));
    EXPECT_TRUE(WaitFor([&] { return state("streams") == "1"; }));
    EXPECT_EQ(state("dialogs"), "1");
    EXPECT_EQ(state("restore_data_seen"), "true");

    // The session ending ends the program cleanly, sessions closed.
    glimra.terminate();
    ASSERT_TRUE(glimra.waitForFinished(10000));
    EXPECT_EQ(glimra.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(glimra.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return state("screencast_sessions") == "0"; }));
    EXPECT_TRUE(WaitFor([&] { return state("shortcut_sessions") == "0"; }));
    EXPECT_EQ(state("pending_requests"), "0");
}

// Each termination signal ends the program on the portal path as on X11:
// exit code 0, and the screen-cast and shortcut sessions closed.
TEST(PortalProgram, EachSignalQuitsCleanly)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        PortalRig rig;
        ASSERT_TRUE(rig.Running()) << rig.Error();
        QProcess glimra;
        StartAsOnWayland(rig, glimra);
        ASSERT_TRUE(glimra.waitForStarted());

        testsupport::XClient user;
        ASSERT_TRUE(user.Connected());
        const QPoint go = TMagniForm::DesignedPosition + QPoint(8 + 32, 16 + 12);
        const auto state = [&](const char *key) { return rig.State()[key]; };
        bool started = false;
        for (int i = 0; i < 10 && !started; ++i) {
            user.MovePointer(go.x(), go.y());
            user.Button(1, true);
            user.Button(1, false);
            user.Sync();
            started = WaitFor([&] { return state("start_calls") != "0"; }, 1000);
        }
        ASSERT_TRUE(started);
        EXPECT_TRUE(WaitFor([&] { return state("screencast_sessions") == "1"; }));
        EXPECT_TRUE(WaitFor([&] { return state("shortcut_sessions") == "1"; }));

        ASSERT_EQ(kill(pid_t(glimra.processId()), signal), 0);
        const bool finished = glimra.waitForFinished(10000);
        if (!finished)
            glimra.kill();
        ASSERT_TRUE(finished);
        EXPECT_EQ(glimra.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(glimra.exitCode(), 0);
        EXPECT_TRUE(WaitFor([&] { return state("screencast_sessions") == "0"; }));
        EXPECT_TRUE(WaitFor([&] { return state("shortcut_sessions") == "0"; }));
    }
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // XWayland's stand-in: a private X server for the window. Its screen is
    // left black, so a picture of the pattern can only come from the stream.
    testsupport::XvfbServer server(1024, 768);
    if (!server.Running()) {
        std::fprintf(stderr, "wayland e2e: Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return RunApplication(argc, argv, [] { return RUN_ALL_TESTS(); });
}
