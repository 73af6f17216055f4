// Glimra on a real GNOME compositor: mutter headless with its own portal
// backend behind the real portal frontend, a full-screen window of the test
// pattern, and mutter's remote-desktop interface as the user's hands (it
// answers GNOME's share question once and moves the pointer). Started by
// tests/wayland/mutter-run.sh, which sets up the session and its environment;
// the magnifier window itself runs here on the offscreen platform, so the
// pattern window is all there is on the shared monitor.

#include "Capture.h"
#include "SignalLog.h"
#include "HotKeys.h"
#include "Pattern.h"
#include "Reading.h"
#include "portal/ScreenCastToken.h"
#include "ScreenDC.h"
#include "portal/PortalPlatform.h"
#include "Unit2.h"
#include "portal/FrameReader.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using testsupport::PatternRgb;

// The monitor mutter-run.sh gives mutter, and where GNOME 43 puts the parts
// of its share question on it: the monitor's row and the Share button.
constexpr int MonitorWidth = 1280, MonitorHeight = 800;
constexpr int RowX = 640, RowY = 426;
constexpr int ShareX = 852, ShareY = 272;

bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000)
{
    return QTest::qWaitFor(done, timeoutMs);
}

QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

QDBusMessage Call(const QString &service, const QString &path, const QString &iface,
                  const QString &method, const QList<QVariant> &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    const QDBusMessage reply = Bus().call(m, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        ADD_FAILURE() << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
}

// mutter's remote-desktop session, with a screen-cast stream of the primary
// monitor for absolute pointer motion and for snapshots.
class Hands {
public:
    bool Open()
    {
        if (!FSession.isEmpty())
            return true;
        const QDBusMessage rd =
            Call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                 "org.gnome.Mutter.RemoteDesktop", "CreateSession", {});
        if (rd.type() != QDBusMessage::ReplyMessage)
            return false;
        FSession = rd.arguments().value(0).value<QDBusObjectPath>().path();
        const QDBusMessage id =
            Call("org.gnome.Mutter.RemoteDesktop", FSession, "org.freedesktop.DBus.Properties",
                 "Get", {"org.gnome.Mutter.RemoteDesktop.Session", "SessionId"});
        const QString sessionId =
            id.arguments().value(0).value<QDBusVariant>().variant().toString();
        const QDBusMessage sc =
            Call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast",
                 "org.gnome.Mutter.ScreenCast", "CreateSession",
                 {QVariant::fromValue(QVariantMap{{"remote-desktop-session-id", sessionId}})});
        if (sc.type() != QDBusMessage::ReplyMessage)
            return false;
        const QString scSession = sc.arguments().value(0).value<QDBusObjectPath>().path();
        const QDBusMessage stream = Call(
            "org.gnome.Mutter.ScreenCast", scSession, "org.gnome.Mutter.ScreenCast.Session",
            "RecordMonitor", {QString(), QVariant::fromValue(QVariantMap{{"cursor-mode", 1u}})});
        if (stream.type() != QDBusMessage::ReplyMessage)
            return false;
        FStream = stream.arguments().value(0).value<QDBusObjectPath>().path();
        Bus().connect("org.gnome.Mutter.ScreenCast", FStream, "org.gnome.Mutter.ScreenCast.Stream",
                      "PipeWireStreamAdded", &FAdded, SLOT(Catch(QDBusMessage)));
        if (Call("org.gnome.Mutter.RemoteDesktop", FSession,
                 "org.gnome.Mutter.RemoteDesktop.Session", "Start", {})
                .type() != QDBusMessage::ReplyMessage)
            return false;
        if (!WaitFor([&] { return !FAdded.messages.isEmpty(); }, 5000))
            return false;
        FNode = FAdded.messages.first().arguments().value(0).toUInt();
        return true;
    }

    void Move(double x, double y)
    {
        Call("org.gnome.Mutter.RemoteDesktop", FSession, "org.gnome.Mutter.RemoteDesktop.Session",
             "NotifyPointerMotionAbsolute", {FStream, x, y});
    }
    // A click as a hand makes it: press and release with a pause between.
    void Click(double x, double y)
    {
        Move(x, y);
        QTest::qWait(150);
        Button(true);
        QTest::qWait(100);
        Button(false);
    }
    void Button(bool press)
    {
        Call("org.gnome.Mutter.RemoteDesktop", FSession, "org.gnome.Mutter.RemoteDesktop.Session",
             "NotifyPointerButton", {0x110, press});
    }
    void Key(uint keysym)
    {
        for (bool press : {true, false})
            Call("org.gnome.Mutter.RemoteDesktop", FSession,
                 "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym", {keysym, press});
    }
    bool Snap(const QString &file)
    {
        // A stream of mutter's own, past the portal, as the user sees it.
        testsupport::FrameReader reader(-1, FNode);
        testsupport::VideoFrame f;
        if (!reader.WaitForFrame([](const testsupport::VideoFrame &v) { return !v.rgb.empty(); }, f,
                                 5000))
            return false;
        QImage img(f.width, f.height, QImage::Format_RGB32);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                img.setPixel(x, y, f.At(x, y));
        return img.save(file);
    }

private:
    QString FSession, FStream;
    uint FNode = 0;
    SignalLog FAdded;
};

QString ExpectedStatus(int x, int y)
{
    const uint32_t rgb = PatternRgb(x, y);
    const uint32_t c = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return FormatPixelInfo(c, QPoint(x, y), QPoint());
}

class GlimraOnMutter : public testing::Test {
protected:
    void SetUp() override
    {
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        ASSERT_TRUE(FHands.Open()) << "no remote-desktop session of mutter";
    }
    void TearDown() override
    {
        if (HasFailure() && !qEnvironmentVariableIsEmpty("GLIMRA_MUTTER_LOGS"))
            FHands.Snap(qEnvironmentVariable("GLIMRA_MUTTER_LOGS") + "/screen-at-failure.png");
        Form.reset();
    }

    void NewForm()
    {
        Form.reset();
        Form = std::make_unique<TMagniForm>(platform::CreatePortalScreenDC(),
                                            platform::CreatePortalHotKeys());
        Form->show();
    }

    bool Tracking() const { return Form->Timer1->isActive(); }

    // The user answers GNOME's question: the monitor's row, then Share.
    // Clicks before the question shows land on the pattern window, harmlessly.
    bool AnswerTheQuestion()
    {
        return WaitFor(
            [&] {
                if (!Form->Starting())
                    return true;
                FHands.Click(RowX, RowY);
                QTest::qWait(300);
                FHands.Click(ShareX, ShareY);
                QTest::qWait(700);
                return !Form->Starting();
            },
            30000);
    }

    // Moves the pointer through mutter and waits for the readout of the
    // pattern window's pixel there.
    void ExpectReadout(int x, int y)
    {
        FHands.Move(x, y);
        const QString want = ExpectedStatus(x, y);
        EXPECT_TRUE(WaitFor([&] { return Form->StatusText() == want; }))
            << "at " << x << "," << y << ": " << Form->StatusText().toStdString() << ", expected "
            << want.toStdString();
    }

    Hands FHands;
    std::unique_ptr<TMagniForm> Form;
};

TEST_F(GlimraOnMutter, OneQuestionThenTheReadoutFollowsThePointer)
{
    QFile::remove(platform::ScreenCastTokenPath());
    NewForm();
    Form->BitBtn1Click();
    ASSERT_TRUE(AnswerTheQuestion()) << "the share question was not answered";
    ASSERT_TRUE(Tracking()) << Form->NoticeText().toStdString();

    const int places[][2] = {
        {100, 100}, {1, 1}, {640, 400}, {317, 555}, {MonitorWidth - 1, MonitorHeight - 1}};
    for (const auto &p : places)
        ExpectReadout(p[0], p[1]);
    Form->BitBtn1Click();
    EXPECT_FALSE(Tracking());
    ASSERT_TRUE(QFileInfo::exists(platform::ScreenCastTokenPath()));

    // The next start of the program: the token spares the question.
    NewForm();
    QElapsedTimer answer;
    answer.start();
    Form->BitBtn1Click();
    ASSERT_TRUE(WaitFor([&] { return !Form->Starting(); }, 5000))
        << "the question came again (no click answers it this time)";
    std::printf("start with the token answered in %lld ms\n", (long long)answer.elapsed());
    ASSERT_TRUE(Tracking()) << Form->NoticeText().toStdString();
    ExpectReadout(900, 150);
    ExpectReadout(20, 700);
    Form->BitBtn1Click();
}

// GNOME's portal backend (43) dies when a client walks away from its open
// share question, and also when the client closes the question's request;
// closing the session dismisses the question and leaves it serving. Glimra
// withdraws a question (a second click of Go) so that the desktop goes on.
TEST_F(GlimraOnMutter, AWithdrawnQuestionLeavesTheDesktopsPortalServing)
{
    QFile::remove(platform::ScreenCastTokenPath());
    NewForm();
    Form->BitBtn1Click();
    ASSERT_TRUE(Form->Starting());
    QTest::qWait(2500);  // the question is on the screen by now
    Form->BitBtn1Click();
    EXPECT_FALSE(Form->Starting());
    QTest::qWait(1000);
    QDBusMessage has = QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
    has << QStringLiteral("org.freedesktop.impl.portal.desktop.gnome");
    ASSERT_TRUE(Bus().call(has, QDBus::Block, 5000).arguments().value(0).toBool())
        << "GNOME's portal backend is gone";

    // The next question can be answered.
    Form->BitBtn1Click();
    ASSERT_TRUE(AnswerTheQuestion()) << "the share question was not answered";
    EXPECT_TRUE(Tracking()) << Form->NoticeText().toStdString();
    ExpectReadout(500, 300);
    Form->BitBtn1Click();
}

}  // namespace
