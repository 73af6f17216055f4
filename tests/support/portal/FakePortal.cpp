#include "FakePortal.h"

#include "PortalTypes.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <cstdio>

namespace fakeportal {

using testsupport::PortalPoint;
using testsupport::PortalRect;
using testsupport::PortalRestoreData;
using testsupport::PortalShortcut;
using testsupport::PortalStream;

namespace {

const QString ScreenCastInterface = QStringLiteral("org.freedesktop.impl.portal.ScreenCast");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.impl.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.impl.portal.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString RequestPrefix = QStringLiteral("/org/freedesktop/portal/desktop/request/");
const QString SessionPrefix = QStringLiteral("/org/freedesktop/portal/desktop/session/");

// What the frontend keeps in its permission store for us and hands back in
// SelectSources to spare the question.
const QString RestoreVendor = QStringLiteral("glimratest");
constexpr uint RestoreVersion = 1;
const QString RestorePayload = QStringLiteral("all-monitors");

constexpr uint SourceMonitor = 1, SourceWindow = 2;
constexpr uint CursorHidden = 1, CursorEmbedded = 2, CursorMetadata = 4;

// The argument `index` of a call, or an invalid variant.
QVariant Arg(const QDBusMessage &m, int index)
{
    const QList<QVariant> args = m.arguments();
    return index < args.size() ? args[index] : QVariant();
}

QVariantMap MapArg(const QDBusMessage &m, int index)
{
    const QVariant v = Arg(m, index);
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

QString PathArg(const QDBusMessage &m, int index)
{
    const QVariant v = Arg(m, index);
    if (v.canConvert<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

template <typename T>
bool Demarshal(const QVariant &v, T &out)
{
    if (!v.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument a = v.value<QDBusArgument>();
    a >> out;
    return true;
}

}  // namespace

FakePortal::FakePortal(QDBusConnection connection, PipeWireSource &source)
    : FBus(connection), FSource(source)
{}

QString FakePortal::introspect(const QString &path) const
{
    if (path == QLatin1String(DesktopPath))
        return QStringLiteral(
            "<interface name=\"org.freedesktop.impl.portal.ScreenCast\">"
            "<method name=\"CreateSession\"><arg type=\"o\" direction=\"in\"/>"
            "<arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
            "<arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<method name=\"SelectSources\"><arg type=\"o\" direction=\"in\"/>"
            "<arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
            "<arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<method name=\"Start\"><arg type=\"o\" direction=\"in\"/>"
            "<arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/><arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<property name=\"AvailableSourceTypes\" type=\"u\" access=\"read\"/>"
            "<property name=\"AvailableCursorModes\" type=\"u\" access=\"read\"/>"
            "<property name=\"version\" type=\"u\" access=\"read\"/></interface>"
            "<interface name=\"org.freedesktop.impl.portal.GlobalShortcuts\">"
            "<method name=\"CreateSession\"><arg type=\"o\" direction=\"in\"/>"
            "<arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
            "<arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<method name=\"BindShortcuts\"><arg type=\"o\" direction=\"in\"/>"
            "<arg type=\"o\" direction=\"in\"/><arg type=\"a(sa{sv})\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/><arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<method name=\"ListShortcuts\"><arg type=\"o\" direction=\"in\"/>"
            "<arg type=\"o\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
            "<arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<signal name=\"Activated\"><arg type=\"o\"/><arg type=\"s\"/><arg type=\"t\"/>"
            "<arg type=\"a{sv}\"/></signal>"
            "<signal name=\"Deactivated\"><arg type=\"o\"/><arg type=\"s\"/><arg type=\"t\"/>"
            "<arg type=\"a{sv}\"/></signal>"
            "<signal name=\"ShortcutsChanged\"><arg type=\"o\"/><arg type=\"a(sa{sv})\"/></signal>"
            "<property name=\"version\" type=\"u\" access=\"read\"/></interface>");
    if (path == QLatin1String(ControlPath))
        return QStringLiteral(
            "<interface name=\"org.quon.GlimraTest\">"
            "<method name=\"SetMonitors\"><arg type=\"a(iiii)\" direction=\"in\"/></method>"
            "<method name=\"SetFormat\"><arg type=\"s\" direction=\"in\"/></method>"
            "<method name=\"SetStridePadding\"><arg type=\"u\" direction=\"in\"/></method>"
            "<method name=\"SetCursorMetadata\"><arg type=\"b\" direction=\"in\"/></method>"
            "<method name=\"SetSendFrames\"><arg type=\"b\" direction=\"in\"/></method>"
            "<method name=\"SetConsent\"><arg type=\"s\" direction=\"in\"/></method>"
            "<method name=\"SetPointer\"><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"i\" direction=\"in\"/></method>"
            "<method name=\"EndSession\"/>"
            "<method name=\"Activate\"><arg type=\"s\" direction=\"in\"/></method>"
            "<method name=\"GetState\"><arg type=\"a{sv}\" direction=\"out\"/></method>"
            "</interface>");
    if (path.startsWith(RequestPrefix))
        return QStringLiteral("<interface name=\"org.freedesktop.impl.portal.Request\">"
                              "<method name=\"Close\"/></interface>");
    if (path.startsWith(SessionPrefix))
        return QStringLiteral("<interface name=\"org.freedesktop.impl.portal.Session\">"
                              "<method name=\"Close\"/><signal name=\"Closed\"/>"
                              "<property name=\"version\" type=\"u\" access=\"read\"/>"
                              "</interface>");
    return {};
}

bool FakePortal::handleMessage(const QDBusMessage &m, const QDBusConnection &)
{
    if (m.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString path = m.path();
    if (path == QLatin1String(DesktopPath))
        return HandleDesktop(m);
    if (path == QLatin1String(ControlPath))
        return HandleControl(m);
    if (path.startsWith(RequestPrefix))
        return HandleRequest(m);
    if (path.startsWith(SessionPrefix))
        return HandleSession(m);
    return false;
}

QMap<QString, QVariantMap> FakePortal::DesktopProperties() const
{
    const uint cursorModes =
        CursorHidden | CursorEmbedded | (FSettings.cursorMetadata ? CursorMetadata : 0);
    return {
        {ScreenCastInterface,
         {{"AvailableSourceTypes", SourceMonitor | SourceWindow},
          {"AvailableCursorModes", cursorModes},
          {"version", 4u}}},
        {ShortcutsInterface, {{"version", 1u}}},
    };
}

bool FakePortal::HandleProperties(const QDBusMessage &m,
                                  const QMap<QString, QVariantMap> &properties)
{
    const QString iface = Arg(m, 0).toString();
    if (m.member() == QLatin1String("GetAll")) {
        FBus.send(m.createReply(QVariant::fromValue(properties.value(iface))));
        return true;
    }
    if (m.member() == QLatin1String("Get")) {
        const QString name = Arg(m, 1).toString();
        const QVariantMap values = properties.value(iface);
        if (!values.contains(name)) {
            FBus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                         QStringLiteral("no property %1.%2").arg(iface, name)));
            return true;
        }
        FBus.send(m.createReply(QVariant::fromValue(QDBusVariant(values.value(name)))));
        return true;
    }
    FBus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                 QStringLiteral("properties are read-only")));
    return true;
}

bool FakePortal::HandleDesktop(const QDBusMessage &m)
{
    const QString iface = m.interface();
    const QString member = m.member();
    if (iface == PropertiesInterface)
        return HandleProperties(m, DesktopProperties());
    if (iface == ScreenCastInterface) {
        if (member == QLatin1String("CreateSession"))
            ScreenCastCreateSession(m);
        else if (member == QLatin1String("SelectSources"))
            ScreenCastSelectSources(m);
        else if (member == QLatin1String("Start"))
            ScreenCastStart(m);
        else
            return false;
        return true;
    }
    if (iface == ShortcutsInterface) {
        if (member == QLatin1String("CreateSession"))
            ShortcutsCreateSession(m);
        else if (member == QLatin1String("BindShortcuts"))
            ShortcutsBind(m);
        else if (member == QLatin1String("ListShortcuts"))
            ShortcutsList(m);
        else
            return false;
        return true;
    }
    return false;
}

bool FakePortal::HandleRequest(const QDBusMessage &m)
{
    if (m.member() != QLatin1String("Close"))
        return false;
    const QString handle = m.path();
    if (FHeld.contains(handle)) {
        // The dialog goes away unanswered; the held call still gets its
        // reply, "cancelled", so nothing is left waiting on the bus.
        const HeldRequest held = FHeld.take(handle);
        Respond(held.call, 2);
    }
    FBus.send(m.createReply());
    return true;
}

bool FakePortal::HandleSession(const QDBusMessage &m)
{
    const QString path = m.path();
    if (m.interface() == PropertiesInterface)
        return HandleProperties(m, {{SessionInterface, {{"version", 1u}}}});
    if (m.member() != QLatin1String("Close"))
        return false;
    if (FScreenCasts.contains(path))
        CloseScreenCast(path, false);
    FShortcuts.remove(path);
    // The session's open questions go with it.
    for (auto it = FHeld.begin(); it != FHeld.end();) {
        if (it->session == path) {
            Respond(it->call, 2);
            it = FHeld.erase(it);
        } else {
            ++it;
        }
    }
    FBus.send(m.createReply());
    return true;
}

void FakePortal::Respond(const QDBusMessage &call, uint response, const QVariantMap &results)
{
    FBus.send(call.createReply(QList<QVariant>{response, QVariant::fromValue(results)}));
}

void FakePortal::Fail(const QDBusMessage &call, const QString &text)
{
    FBus.send(
        call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), text));
}

void FakePortal::CloseScreenCast(const QString &session, bool emitClosed)
{
    FSource.RemoveStreams(session.toStdString());
    FScreenCasts.remove(session);
    for (auto it = FHeld.begin(); it != FHeld.end();) {
        if (it->session == session) {
            Respond(it->call, 2);
            it = FHeld.erase(it);
        } else {
            ++it;
        }
    }
    if (emitClosed)
        FBus.send(QDBusMessage::createSignal(session, SessionInterface, QStringLiteral("Closed")));
}

bool FakePortal::Hold(const char *method, const QDBusMessage &m, const QString &session)
{
    if (FHold != QLatin1String(method))
        return false;
    FHeld.insert(PathArg(m, 0), HeldRequest{m, session});
    return true;
}

void FakePortal::ScreenCastCreateSession(const QDBusMessage &m)
{
    ++FCreateCalls;
    const QString session = PathArg(m, 1);
    if (Hold("ScreenCast.CreateSession", m, session))
        return;
    if (!session.startsWith(SessionPrefix) || FScreenCasts.contains(session)) {
        Fail(m, QStringLiteral("bad or used session handle %1").arg(session));
        return;
    }
    FScreenCasts.insert(session, ScreenCastSession{});
    Respond(m, 0, {{"session_id", session.section('/', -1)}});
}

void FakePortal::ScreenCastSelectSources(const QDBusMessage &m)
{
    const QString session = PathArg(m, 1);
    const QVariantMap options = MapArg(m, 3);
    if (!FScreenCasts.contains(session)) {
        Fail(m, QStringLiteral("no session %1").arg(session));
        return;
    }
    if (FFailSelect) {
        Fail(m, QStringLiteral("the desktop cannot select sources now"));
        return;
    }
    ScreenCastSession &s = FScreenCasts[session];
    const uint cursorMode = options.value("cursor_mode", CursorHidden).toUInt();
    const uint cursorModes =
        CursorHidden | CursorEmbedded | (FSettings.cursorMetadata ? CursorMetadata : 0);
    if ((cursorMode & cursorModes) == 0) {
        Fail(m, QStringLiteral("cursor mode %1 not offered").arg(cursorMode));
        return;
    }
    s.persistMode = qMin(options.value("persist_mode", 0u).toUInt(), 2u);
    PortalRestoreData restore;
    FRestoreDataSeen =
        options.contains("restore_data") && Demarshal(options.value("restore_data"), restore);
    // Data of another vendor or version is what a desktop would not accept:
    // the question is asked again.
    s.restored = FRestoreDataSeen && restore.vendor == RestoreVendor &&
                 restore.version == RestoreVersion &&
                 restore.data.variant().toString() == RestorePayload;
    Respond(m, 0);
}

void FakePortal::ScreenCastStart(const QDBusMessage &m)
{
    ++FStartCalls;
    const QString handle = PathArg(m, 0);
    const QString session = PathArg(m, 1);
    FParentWindow = Arg(m, 3).toString();
    if (!FScreenCasts.contains(session) || FScreenCasts[session].started) {
        Fail(m, QStringLiteral("no session %1 to start").arg(session));
        return;
    }
    if (FScreenCasts[session].restored) {
        AnswerStart(m, session);
        return;
    }
    // Without restore data the user would see the question now.
    ++FDialogs;
    if (FConsent == QLatin1String("deny"))
        Respond(m, 1);
    else if (FConsent == QLatin1String("hold"))
        FHeld.insert(handle, HeldRequest{m, session});
    else
        AnswerStart(m, session);
}

void FakePortal::AnswerStart(const QDBusMessage &call, const QString &session)
{
    std::string error;
    const std::vector<uint32_t> ids =
        FSource.AddStreams(session.toStdString(), FMonitors, FSettings, error);
    if (ids.size() != FMonitors.size()) {
        std::fprintf(stderr, "glimra-fake-portal: cannot publish the streams: %s\n", error.c_str());
        Respond(call, 2);
        return;
    }
    ScreenCastSession &s = FScreenCasts[session];
    s.started = true;
    QList<PortalStream> streams;
    for (size_t i = 0; i < ids.size(); ++i) {
        const Monitor &mon = FMonitors[i];
        QVariantMap props{
            {"position", QVariant::fromValue(PortalPoint{mon.x, mon.y})},
            {"size", QVariant::fromValue(PortalPoint{mon.width, mon.height})},
            {"source_type", SourceMonitor},
            {"id", QString::number(i)},
        };
        streams.append(PortalStream{ids[i], props});
    }
    QVariantMap results{{"streams", QVariant::fromValue(streams)}};
    if (s.persistMode != 0) {
        results.insert("persist_mode", s.persistMode);
        results.insert("restore_data",
                       QVariant::fromValue(PortalRestoreData{RestoreVendor, RestoreVersion,
                                                             QDBusVariant(RestorePayload)}));
    }
    Respond(call, 0, results);
}

void FakePortal::SetShortcuts(ShortcutSession &s, const QVariant &list)
{
    QList<PortalShortcut> shortcuts;
    if (!Demarshal(list, shortcuts))
        return;
    s.ids.clear();
    s.descriptions.clear();
    for (const PortalShortcut &sc : shortcuts) {
        s.ids.append(sc.id);
        s.descriptions.insert(sc.id, sc.properties.value("description").toString());
    }
    FLastShortcutIds = s.ids;
}

QVariant FakePortal::ShortcutList(const ShortcutSession &s) const
{
    QList<PortalShortcut> list;
    for (const QString &id : s.ids)
        list.append(PortalShortcut{id,
                                   {{"description", s.descriptions.value(id)},
                                    {"trigger_description", QStringLiteral("test trigger")}}});
    return QVariant::fromValue(list);
}

void FakePortal::ShortcutsCreateSession(const QDBusMessage &m)
{
    const QString session = PathArg(m, 1);
    const QVariantMap options = MapArg(m, 3);
    if (!session.startsWith(SessionPrefix) || FShortcuts.contains(session)) {
        Fail(m, QStringLiteral("bad or used session handle %1").arg(session));
        return;
    }
    if (Hold("GlobalShortcuts.CreateSession", m, session))
        return;
    ShortcutSession s;
    // The token the client chose ends the session handle.
    FShortcutSessionToken = session.section('/', -1);
    if (options.contains("shortcuts"))
        SetShortcuts(s, options.value("shortcuts"));
    FShortcuts.insert(session, s);
    QVariantMap results{{"session_id", FShortcutSessionToken}};
    if (!s.ids.isEmpty())
        results.insert("shortcuts", ShortcutList(s));
    Respond(m, 0, results);
}

void FakePortal::ShortcutsBind(const QDBusMessage &m)
{
    const QString session = PathArg(m, 1);
    if (!FShortcuts.contains(session)) {
        Fail(m, QStringLiteral("no session %1").arg(session));
        return;
    }
    if (Hold("GlobalShortcuts.BindShortcuts", m, session))
        return;
    ShortcutSession &s = FShortcuts[session];
    SetShortcuts(s, Arg(m, 2));
    Respond(m, 0, {{"shortcuts", ShortcutList(s)}});
}

void FakePortal::ShortcutsList(const QDBusMessage &m)
{
    const QString session = PathArg(m, 1);
    if (!FShortcuts.contains(session)) {
        Fail(m, QStringLiteral("no session %1").arg(session));
        return;
    }
    Respond(m, 0, {{"shortcuts", ShortcutList(FShortcuts[session])}});
}

void FakePortal::SetCursorMetadata(bool on)
{
    FSettings.cursorMetadata = on;
    QDBusMessage changed = QDBusMessage::createSignal(
        QLatin1String(DesktopPath), PropertiesInterface, QStringLiteral("PropertiesChanged"));
    changed << ScreenCastInterface
            << QVariant::fromValue(QVariantMap{
                   {"AvailableCursorModes",
                    DesktopProperties().value(ScreenCastInterface).value("AvailableCursorModes")}})
            << QStringList();
    FBus.send(changed);
}

bool FakePortal::HandleControl(const QDBusMessage &m)
{
    const QString member = m.member();
    if (!m.interface().isEmpty() && m.interface() != QLatin1String(ControlInterface))
        return false;
    if (member == QLatin1String("SetMonitors")) {
        QList<PortalRect> rects;
        if (!Demarshal(Arg(m, 0), rects) || rects.isEmpty()) {
            Fail(m, QStringLiteral("SetMonitors needs a(iiii) with at least one monitor"));
            return true;
        }
        std::vector<Monitor> monitors;
        for (const PortalRect &r : rects) {
            if (r.width <= 0 || r.height <= 0 || r.width > 16384 || r.height > 16384) {
                Fail(m,
                     QStringLiteral("monitor size %1x%2 out of range").arg(r.width).arg(r.height));
                return true;
            }
            monitors.push_back(Monitor{r.x, r.y, r.width, r.height});
        }
        FMonitors = monitors;
    } else if (member == QLatin1String("SetFormat")) {
        static const QMap<QString, PixelFormat> formats{{"BGRx", PixelFormat::BGRx},
                                                        {"BGRA", PixelFormat::BGRA},
                                                        {"RGBx", PixelFormat::RGBx},
                                                        {"RGBA", PixelFormat::RGBA}};
        const QString name = Arg(m, 0).toString();
        if (!formats.contains(name)) {
            Fail(m, QStringLiteral("unknown format %1").arg(name));
            return true;
        }
        FSettings.format = formats.value(name);
    } else if (member == QLatin1String("SetStridePadding")) {
        const uint padding = Arg(m, 0).toUInt();
        if (padding > 4096) {
            Fail(m, QStringLiteral("stride padding %1 out of range").arg(padding));
            return true;
        }
        FSettings.stridePadding = padding;
    } else if (member == QLatin1String("SetCursorMetadata")) {
        SetCursorMetadata(Arg(m, 0).toBool());
    } else if (member == QLatin1String("SetSendFrames")) {
        FSettings.sendFrames = Arg(m, 0).toBool();
    } else if (member == QLatin1String("SetHold")) {
        const QString method = Arg(m, 0).toString();
        static const QStringList holdable{"", "ScreenCast.CreateSession",
                                          "GlobalShortcuts.CreateSession",
                                          "GlobalShortcuts.BindShortcuts"};
        if (!holdable.contains(method)) {
            Fail(m, QStringLiteral("cannot hold %1").arg(method));
            return true;
        }
        FHold = method;
    } else if (member == QLatin1String("SetFailSelect")) {
        FFailSelect = Arg(m, 0).toBool();
    } else if (member == QLatin1String("SetDamage")) {
        FSettings.damage = Arg(m, 0).toBool();
    } else if (member == QLatin1String("Paint")) {
        FSource.Paint(Arg(m, 0).toInt(), Arg(m, 1).toInt(), Arg(m, 2).toInt(), Arg(m, 3).toInt(),
                      Arg(m, 4).toUInt());
    } else if (member == QLatin1String("DropStreams")) {
        // The desktop's side of the sharing goes away without a word on the
        // portal: the session stays open, its nodes vanish.
        for (const QString &session : FScreenCasts.keys())
            FSource.RemoveStreams(session.toStdString());
    } else if (member == QLatin1String("DropConsumers")) {
        // Another PipeWire client cuts the screen's consumers off: their
        // nodes go, the desktop's nodes and the session stay.
        int dropped = 0;
        for (const QString &session : FScreenCasts.keys()) {
            const int n = FSource.DropConsumers(session.toStdString(), 5000);
            if (n < 0) {
                Fail(m, QStringLiteral("PipeWire did not answer"));
                return true;
            }
            dropped += n;
        }
        if (dropped == 0) {
            Fail(m, QStringLiteral("no consumer is linked to a screen-cast node"));
            return true;
        }
    } else if (member == QLatin1String("SetConsent")) {
        const QString mode = Arg(m, 0).toString();
        if (mode != QLatin1String("grant") && mode != QLatin1String("deny") &&
            mode != QLatin1String("hold")) {
            Fail(m, QStringLiteral("consent is grant, deny or hold, not %1").arg(mode));
            return true;
        }
        FConsent = mode;
    } else if (member == QLatin1String("SetPointer")) {
        FSource.SetPointer(Arg(m, 0).toInt(), Arg(m, 1).toInt());
    } else if (member == QLatin1String("EndSession")) {
        const QStringList sessions = FScreenCasts.keys();
        for (const QString &session : sessions)
            CloseScreenCast(session, true);
    } else if (member == QLatin1String("Activate")) {
        const QString id = Arg(m, 0).toString();
        bool found = false;
        for (auto it = FShortcuts.cbegin(); it != FShortcuts.cend(); ++it) {
            if (!it->ids.contains(id))
                continue;
            found = true;
            for (const char *name : {"Activated", "Deactivated"}) {
                QDBusMessage signal = QDBusMessage::createSignal(
                    QLatin1String(DesktopPath), ShortcutsInterface, QLatin1String(name));
                signal << QVariant::fromValue(QDBusObjectPath(it.key())) << id
                       << QVariant::fromValue(qulonglong(0)) << QVariant::fromValue(QVariantMap());
                FBus.send(signal);
            }
        }
        if (!found) {
            Fail(m, QStringLiteral("no open shortcuts session has the shortcut %1").arg(id));
            return true;
        }
    } else if (member == QLatin1String("GetState")) {
        const QVariantMap state{
            {"screencast_sessions", uint(FScreenCasts.size())},
            {"shortcut_sessions", uint(FShortcuts.size())},
            {"pending_requests", uint(FHeld.size())},
            {"start_calls", FStartCalls},
            {"create_calls", FCreateCalls},
            {"dialogs", FDialogs},
            {"restore_data_seen", FRestoreDataSeen},
            {"shortcuts", FLastShortcutIds},
            {"shortcut_session_token", FShortcutSessionToken},
            {"streams", FSource.StreamingCount()},
            {"parent_window", FParentWindow},
        };
        FBus.send(m.createReply(QVariant::fromValue(state)));
        return true;
    } else {
        return false;
    }
    FBus.send(m.createReply());
    return true;
}

}  // namespace fakeportal
