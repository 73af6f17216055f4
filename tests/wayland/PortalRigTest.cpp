// The portal rig itself, seen as a client sees it: the real portal frontend
// on the rig's bus in front of the fake backend, a PipeWire stream from the
// fd the frontend hands out, and the control interface playing the user.

#include "Pattern.h"
#include "SignalLog.h"
#include "PortalRig.h"
#include "portal/FrameReader.h"
#include "portal/PortalTypes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using testsupport::PatternRgb;
using testsupport::PortalRig;
using testsupport::PortalRigOptions;
using testsupport::PortalShortcut;
using testsupport::PortalStream;

namespace {

constexpr int WaitMs = 10000;

// Runs the event loop until `done` or the deadline.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = WaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(2000);
    }
    return true;
}

// A portal client on the rig's bus, as Glimra is one.
class Client {
public:
    explicit Client(const PortalRig &rig)
        : FName(QStringLiteral("rig-test-client-%1").arg(++Count)),
          FBus(QDBusConnection::connectToBus(QString::fromStdString(rig.BusAddress()), FName))
    {
        testsupport::RegisterPortalTypes();
        FSender = FBus.baseService().mid(1).replace('.', '_');
    }
    ~Client() { QDBusConnection::disconnectFromBus(FName); }

    QDBusConnection &Bus() { return FBus; }
    bool Connected() const { return FBus.isConnected(); }

    // Calls a request-style method; the answer comes as Response on the
    // request object, subscribed to before the call.
    struct Answer {
        QString requestPath;
        bool called = false;
        bool answered = false;
        uint response = 99;
        QVariantMap results;
    };
    Answer Request(const QString &iface, const QString &method, QList<QVariant> args,
                   QVariantMap options, int timeoutMs = WaitMs)
    {
        Answer a;
        const QString token = QStringLiteral("req%1").arg(++FTokens);
        options.insert("handle_token", token);
        a.requestPath =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(FSender, token);
        SignalLog log;
        FBus.connect("org.freedesktop.portal.Desktop", a.requestPath,
                     "org.freedesktop.portal.Request", "Response", &log, SLOT(Catch(QDBusMessage)));
        args.append(QVariant::fromValue(options));
        QDBusMessage m = QDBusMessage::createMethodCall(
            "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", iface, method);
        m.setArguments(args);
        const QDBusMessage reply = FBus.call(m, QDBus::Block, 5000);
        a.called = reply.type() == QDBusMessage::ReplyMessage;
        if (!a.called) {
            ADD_FAILURE() << method.toStdString() << ": " << reply.errorMessage().toStdString();
            return a;
        }
        if (timeoutMs == 0)
            return a;
        a.answered = WaitFor([&] { return !log.messages.isEmpty(); }, timeoutMs);
        if (a.answered) {
            const QList<QVariant> out = log.messages.first().arguments();
            a.response = out.value(0).toUInt();
            a.results = qdbus_cast<QVariantMap>(out.value(1).value<QDBusArgument>());
        }
        return a;
    }

    QString CreateScreenCast()
    {
        const Answer a =
            Request("org.freedesktop.portal.ScreenCast", "CreateSession", {},
                    {{"session_handle_token", QStringLiteral("cast%1").arg(++FTokens)}});
        EXPECT_TRUE(a.answered);
        EXPECT_EQ(a.response, 0u);
        return a.results.value("session_handle").toString();
    }

    Answer SelectSources(const QString &session, const QString &restoreToken = {})
    {
        QVariantMap options{
            {"types", 1u}, {"multiple", false}, {"cursor_mode", 4u}, {"persist_mode", 2u}};
        if (!restoreToken.isEmpty())
            options.insert("restore_token", restoreToken);
        return Request("org.freedesktop.portal.ScreenCast", "SelectSources",
                       {QVariant::fromValue(QDBusObjectPath(session))}, options);
    }

    Answer Start(const QString &session, int timeoutMs = WaitMs)
    {
        return Request("org.freedesktop.portal.ScreenCast", "Start",
                       {QVariant::fromValue(QDBusObjectPath(session)), QString()}, {}, timeoutMs);
    }

    QList<PortalStream> Streams(const Answer &start)
    {
        return qdbus_cast<QList<PortalStream>>(
            start.results.value("streams").value<QDBusArgument>());
    }

    // The PipeWire fd of a started session, or -1.
    int OpenPipeWireRemote(const QString &session)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.ScreenCast", "OpenPipeWireRemote");
        m << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(QVariantMap());
        const QDBusMessage reply = FBus.call(m, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            ADD_FAILURE() << "OpenPipeWireRemote: " << reply.errorMessage().toStdString();
            return -1;
        }
        const auto fd = reply.arguments().first().value<QDBusUnixFileDescriptor>();
        return fd.isValid() ? dup(fd.fileDescriptor()) : -1;
    }

    bool Close(const QString &path, const QString &iface)
    {
        const QDBusMessage m =
            QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", path, iface, "Close");
        return FBus.call(m, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

private:
    static inline int Count = 0;
    QString FName;
    QDBusConnection FBus;
    QString FSender;
    int FTokens = 0;
};

// The number of pixels of `f` that differ from the pattern of the monitor at
// (x0, y0).
int PatternMismatches(const testsupport::VideoFrame &f, int x0, int y0)
{
    int bad = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            bad += f.rgb[size_t(y) * size_t(f.width) + size_t(x)] != PatternRgb(x0 + x, y0 + y);
    return bad;
}

struct StreamCase {
    const char *format;
    unsigned padding;
    std::array<int, 4> monitor;
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.format << " padding " << c.padding << " monitor " << c.monitor[0] << ","
        << c.monitor[1] << " " << c.monitor[2] << "x" << c.monitor[3];
}

class PortalRigStream : public ::testing::TestWithParam<StreamCase> {};

// The whole path of a client: session, sources with cursor metadata and a
// persistent grant, start, the restricted PipeWire fd, a stream whose frames
// show the pattern at the monitor's place and whose metadata follows the
// pointer set through the control interface.
TEST_P(PortalRigStream, DeliversThePatternAndThePointer)
{
    const StreamCase c = GetParam();
    const auto [x0, y0, w, h] = c.monitor;
    PortalRig rig;
    ASSERT_TRUE(rig.Running()) << rig.Error();
    ASSERT_TRUE(rig.SetMonitors({c.monitor}));
    ASSERT_TRUE(rig.SetFormat(c.format));
    ASSERT_TRUE(rig.SetStridePadding(c.padding));
    ASSERT_TRUE(rig.SetPointer(x0 + 10, y0 + 20));

    Client client(rig);
    ASSERT_TRUE(client.Connected());
    const QString session = client.CreateScreenCast();
    ASSERT_FALSE(session.isEmpty());
    const Client::Answer select = client.SelectSources(session);
    ASSERT_TRUE(select.answered);
    ASSERT_EQ(select.response, 0u);
    const Client::Answer start = client.Start(session);
    ASSERT_TRUE(start.answered);
    ASSERT_EQ(start.response, 0u);
    EXPECT_FALSE(start.results.value("restore_token").toString().isEmpty());
    const QList<PortalStream> streams = client.Streams(start);
    ASSERT_EQ(streams.size(), 1);
    const auto pos = qdbus_cast<testsupport::PortalPoint>(
        streams[0].properties.value("position").value<QDBusArgument>());
    const auto size = qdbus_cast<testsupport::PortalPoint>(
        streams[0].properties.value("size").value<QDBusArgument>());
    EXPECT_EQ(pos.x, x0);
    EXPECT_EQ(pos.y, y0);
    EXPECT_EQ(size.x, w);
    EXPECT_EQ(size.y, h);

    const int fd = client.OpenPipeWireRemote(session);
    ASSERT_GE(fd, 0);
    testsupport::FrameReader consumer(fd, streams[0].nodeId);
    ASSERT_TRUE(consumer.Connected());
    testsupport::VideoFrame frame;
    ASSERT_TRUE(consumer.WaitForFrame(
        [](const testsupport::VideoFrame &f) { return !f.rgb.empty(); }, frame))
        << "no frame, streams " << rig.State()["streams"];
    ASSERT_EQ(frame.width, w);
    ASSERT_EQ(frame.height, h);
    EXPECT_EQ(PatternMismatches(frame, x0, y0), 0);
    ASSERT_TRUE(frame.hasCursor);
    EXPECT_NE(frame.cursorId, 0u);
    EXPECT_EQ(frame.cursorX, 10);
    EXPECT_EQ(frame.cursorY, 20);
    EXPECT_TRUE(frame.bitmap) << "the first frame brings the pointer's bitmap";
    EXPECT_EQ(rig.State()["streams"], "1");

    // Moving the pointer sends a new frame with the new place; off the
    // monitor the pointer is reported absent.
    ASSERT_TRUE(rig.SetPointer(x0 + w - 1, y0 + h - 2));
    ASSERT_TRUE(consumer.WaitForFrame(
        [&](const testsupport::VideoFrame &f) {
            return f.cursorX == w - 1 && f.cursorY == h - 2 && !f.bitmap;
        },
        frame))
        << "no frame with the moved pointer and without the bitmap, streams "
        << rig.State()["streams"];
    EXPECT_NE(frame.cursorId, 0u);
    ASSERT_TRUE(rig.SetPointer(x0 - 5, y0));
    ASSERT_TRUE(consumer.WaitForFrame(
        [&](const testsupport::VideoFrame &f) { return f.hasCursor && f.cursorId == 0; }, frame))
        << "no frame with the pointer off the monitor";
}

INSTANTIATE_TEST_SUITE_P(Formats, PortalRigStream,
                         ::testing::Values(StreamCase{"BGRx", 0, {0, 0, 640, 480}},
                                           StreamCase{"RGBA", 12, {-300, 40, 300, 200}}),
                         [](const ::testing::TestParamInfo<StreamCase> &info) {
                             return std::string(info.param.format) + "_padding" +
                                    std::to_string(info.param.padding);
                         });

// The user's answers: a refusal is response 1; a question the client
// withdraws, by closing its request or its session, leaves no request behind
// in the backend.
TEST(PortalRig, ConsentDeniedOrAbandoned)
{
    PortalRig rig;
    ASSERT_TRUE(rig.Running()) << rig.Error();
    Client client(rig);

    ASSERT_TRUE(rig.SetConsent("deny"));
    QString session = client.CreateScreenCast();
    ASSERT_EQ(client.SelectSources(session).response, 0u);
    const Client::Answer denied = client.Start(session);
    ASSERT_TRUE(denied.answered);
    EXPECT_EQ(denied.response, 1u);
    EXPECT_EQ(rig.State()["dialogs"], "1");

    ASSERT_TRUE(rig.SetConsent("hold"));
    session = client.CreateScreenCast();
    ASSERT_EQ(client.SelectSources(session).response, 0u);
    const Client::Answer held = client.Start(session, 0);
    ASSERT_TRUE(held.called);
    ASSERT_TRUE(WaitFor([&] { return rig.State()["pending_requests"] == "1"; }))
        << "the held question never reached the backend";
    SignalLog closed;
    client.Bus().connect("org.freedesktop.portal.Desktop", session,
                         "org.freedesktop.portal.Session", "Closed", &closed,
                         SLOT(Catch(QDBusMessage)));
    ASSERT_TRUE(client.Close(held.requestPath, "org.freedesktop.portal.Request"));
    EXPECT_TRUE(WaitFor([&] { return rig.State()["pending_requests"] == "0"; }))
        << "the closed request is still pending";
    // The frontend ends a session whose Start was not granted, also when the
    // client closed the request itself, and says so with Closed.
    EXPECT_TRUE(WaitFor([&] { return rig.State()["screencast_sessions"] == "0"; }));
    EXPECT_TRUE(WaitFor([&] { return !closed.messages.isEmpty(); })) << "no Closed";
    EXPECT_EQ(rig.State()["start_calls"], "2");

    // Closing the session alone withdraws its open question too (what a
    // client must do on GNOME, whose backend dies of a closed request).
    session = client.CreateScreenCast();
    ASSERT_EQ(client.SelectSources(session).response, 0u);
    ASSERT_TRUE(client.Start(session, 0).called);
    ASSERT_TRUE(WaitFor([&] { return rig.State()["pending_requests"] == "1"; }));
    ASSERT_TRUE(client.Close(session, "org.freedesktop.portal.Session"));
    EXPECT_TRUE(WaitFor([&] { return rig.State()["pending_requests"] == "0"; }))
        << "the question of the closed session is still pending";
    EXPECT_TRUE(WaitFor([&] { return rig.State()["screencast_sessions"] == "0"; }));
}

// The desktop's "stop sharing" ends the client's session.
TEST(PortalRig, EndSessionClosesTheClientsSession)
{
    PortalRig rig;
    ASSERT_TRUE(rig.Running()) << rig.Error();
    Client client(rig);
    const QString session = client.CreateScreenCast();
    ASSERT_EQ(client.SelectSources(session).response, 0u);
    ASSERT_EQ(client.Start(session).response, 0u);
    SignalLog closed;
    ASSERT_TRUE(client.Bus().connect("org.freedesktop.portal.Desktop", session,
                                     "org.freedesktop.portal.Session", "Closed", &closed,
                                     SLOT(Catch(QDBusMessage))));
    ASSERT_TRUE(rig.EndSession());
    EXPECT_TRUE(WaitFor([&] { return !closed.messages.isEmpty(); })) << "no Closed";
    EXPECT_EQ(rig.State()["screencast_sessions"], "0");
}

// A persistent grant: the frontend turns the backend's restore data into a
// token, and the token brings the data back on the next start, with no
// question.
TEST(PortalRig, RestoreTokenSkipsTheQuestion)
{
    PortalRig rig;
    ASSERT_TRUE(rig.Running()) << rig.Error();
    Client client(rig);
    QString session = client.CreateScreenCast();
    ASSERT_EQ(client.SelectSources(session).response, 0u);
    const Client::Answer first = client.Start(session);
    ASSERT_EQ(first.response, 0u);
    const QString token = first.results.value("restore_token").toString();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(rig.State()["restore_data_seen"], "false");
    ASSERT_TRUE(client.Close(session, "org.freedesktop.portal.Session"));

    // One stream a monitor, each with its place on the desktop.
    ASSERT_TRUE(rig.SetMonitors({{-200, 0, 200, 100}, {0, 0, 640, 480}}));
    session = client.CreateScreenCast();
    ASSERT_EQ(client.SelectSources(session, token).response, 0u);
    const Client::Answer second = client.Start(session);
    ASSERT_EQ(second.response, 0u);
    const QList<PortalStream> streams = client.Streams(second);
    ASSERT_EQ(streams.size(), 2);
    EXPECT_NE(streams[0].nodeId, streams[1].nodeId);
    for (int i = 0; i < 2; ++i) {
        const auto pos = qdbus_cast<testsupport::PortalPoint>(
            streams[i].properties.value("position").value<QDBusArgument>());
        EXPECT_EQ(pos.x, i == 0 ? -200 : 0) << "stream " << i;
    }
    auto state = rig.State();
    EXPECT_EQ(state["restore_data_seen"], "true");
    EXPECT_EQ(state["dialogs"], "1");
    EXPECT_EQ(state["start_calls"], "2");
    // The frontend (1.16) hands out the same token again.
    EXPECT_FALSE(second.results.value("restore_token").toString().isEmpty());
}

// Shortcuts given when the session is made are bound at once, and an
// activation from the desktop reaches the client with the shortcut's id.
TEST(PortalRig, GlobalShortcutActivation)
{
    PortalRig rig;
    ASSERT_TRUE(rig.Running()) << rig.Error();
    Client client(rig);
    const QList<PortalShortcut> shortcuts{
        {"stop",
         {{"description", QStringLiteral("Stop")},
          {"preferred_trigger", QStringLiteral("Escape")}}},
        {"set-reference",
         {{"description", QStringLiteral("Set")}, {"preferred_trigger", QStringLiteral("F10")}}}};
    const Client::Answer created =
        client.Request("org.freedesktop.portal.GlobalShortcuts", "CreateSession", {},
                       {{"session_handle_token", QStringLiteral("glimra")},
                        {"shortcuts", QVariant::fromValue(shortcuts)}});
    ASSERT_TRUE(created.answered);
    ASSERT_EQ(created.response, 0u);
    const QString session = created.results.value("session_handle").toString();
    auto state = rig.State();
    EXPECT_EQ(state["shortcut_session_token"], "glimra");
    EXPECT_EQ(state["shortcuts"], "stop,set-reference");

    SignalLog activated;
    ASSERT_TRUE(client.Bus().connect("org.freedesktop.portal.Desktop",
                                     "/org/freedesktop/portal/desktop",
                                     "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                     &activated, SLOT(Catch(QDBusMessage))));
    EXPECT_FALSE(rig.Activate("no-such-shortcut"));
    ASSERT_TRUE(rig.Activate("set-reference"));
    ASSERT_TRUE(WaitFor([&] { return !activated.messages.isEmpty(); })) << "no Activated";
    const QList<QVariant> args = activated.messages.first().arguments();
    EXPECT_EQ(args.value(0).value<QDBusObjectPath>().path(), session);
    EXPECT_EQ(args.value(1).toString(), "set-reference");
}

// The options a test starts the rig with reach the frontend: no shortcuts
// portal, and no cursor-metadata mode, as on desktops that lack them.
TEST(PortalRig, OptionsShapeWhatTheFrontendOffers)
{
    PortalRigOptions options;
    options.globalShortcuts = false;
    options.cursorMetadata = false;
    PortalRig rig(options);
    ASSERT_TRUE(rig.Running()) << rig.Error();
    Client client(rig);
    auto property = [&](const char *iface, const char *name) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                        "/org/freedesktop/portal/desktop",
                                                        "org.freedesktop.DBus.Properties", "Get");
        m << QString(iface) << QString(name);
        return client.Bus().call(m, QDBus::Block, 5000);
    };
    const QDBusMessage modes =
        property("org.freedesktop.portal.ScreenCast", "AvailableCursorModes");
    ASSERT_EQ(modes.type(), QDBusMessage::ReplyMessage) << modes.errorMessage().toStdString();
    EXPECT_EQ(modes.arguments().value(0).value<QDBusVariant>().variant().toUInt(), 3u);
    EXPECT_EQ(property("org.freedesktop.portal.GlobalShortcuts", "version").type(),
              QDBusMessage::ErrorMessage);
}

// A piece that cannot start makes the rig say which one, at once, rather than
// wait or pretend: here PATH offers the bus daemon but not PipeWire.
TEST(PortalRig, MissingPieceIsReported)
{
    char dir[] = "/tmp/glimra-rig-path-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bin = dir;
    ASSERT_EQ(symlink("/usr/bin/dbus-daemon", (bin + "/dbus-daemon").c_str()), 0);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin));
    std::string error;
    bool running = true;
    {
        PortalRig rig;
        running = rig.Running();
        error = rig.Error();
    }
    qputenv("PATH", path);
    unlink((bin + "/dbus-daemon").c_str());
    rmdir(dir);
    EXPECT_FALSE(running);
    EXPECT_NE(error.find("pipewire"), std::string::npos) << error;
}

}  // namespace
