#include "Portal.h"

#include <QAtomicInteger>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWindow>
#include <QRandomGenerator>

namespace platform::portal {

namespace {

// A portal answers a plain method quickly; a dialog is a Request and does
// not count against this.
constexpr int CallTimeoutMs = 25000;
constexpr int ExitTimeoutMs = 500;

QDBusMessage PortalCall(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(Service, DesktopPath, interface, method);
}

// Calls Close on a Request or Session object of the portal: waiting at most
// ExitTimeoutMs when `wait` (the program is ending), else without an answer.
void CallClose(QDBusConnection bus, const QString &path, const QString &interface, bool wait)
{
    const QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, "Close");
    if (wait)
        bus.call(message, QDBus::Block, ExitTimeoutMs);
    else
        bus.asyncCall(message);
}

}  // namespace

QDBusConnection ConnectSessionBus()
{
    static QAtomicInteger<int> counter;
    const QString name = QStringLiteral("glimra-portal-%1").arg(counter.fetchAndAddRelaxed(1));
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return QDBusConnection::connectToBus(address, name);
}

void DisconnectSessionBus(const QDBusConnection &bus)
{
    QDBusConnection::disconnectFromBus(bus.name());
}

namespace {
QString SenderPart(const QDBusConnection &bus)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return sender;
}
}  // namespace

QString SessionPath(const QDBusConnection &bus, const QString &token)
{
    return QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
        .arg(SenderPart(bus), token);
}

QString ParentWindow()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    QWindow *window = QGuiApplication::focusWindow();
    if (!window)
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->type() == Qt::Window) {
                window = w;
                break;
            }
    while (window && window->transientParent())
        window = window->transientParent();
    return window ? QStringLiteral("x11:%1").arg(window->winId(), 0, 16) : QString();
}

QString NewToken(const char *prefix)
{
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->generate());
}

Request::Request(QDBusConnection bus, const QString &interface, const QString &method,
                 QVariantList args, Done done)
    : FBus(bus), FDone(std::move(done))
{
    const QString token = NewToken("glimra");
    // The request path the portal derives, as for sessions.
    Listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
               .arg(SenderPart(FBus), token));

    if (args.isEmpty() || args.last().userType() != QMetaType::QVariantMap)
        args.append(QVariantMap());
    QVariantMap options = args.last().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    args.last() = options;

    QDBusMessage message = PortalCall(interface, method);
    message.setArguments(args);
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(message, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!FPending)
            return;
        if (reply.isError()) {
            Finish(ResponseOther, {{QStringLiteral("error"), reply.error().message()}});
            return;
        }
        // Portals older than handle_token choose their own path.
        const QString path = reply.value().path();
        if (path != FPath) {
            Unlisten();
            Listen(path);
        }
    });
}

Request::~Request() { Close(); }

void Request::Listen(const QString &path)
{
    FPath = path;
    FListening = FBus.connect(Service, FPath, RequestInterface, QStringLiteral("Response"), this,
                              SLOT(Response(uint, QVariantMap)));
}

void Request::Unlisten()
{
    if (FListening)
        FBus.disconnect(Service, FPath, RequestInterface, QStringLiteral("Response"), this,
                        SLOT(Response(uint, QVariantMap)));
    FListening = false;
}

void Request::Close(bool wait)
{
    if (FPending) {
        FPending = false;
        CallClose(FBus, FPath, RequestInterface, wait);
    }
    Unlisten();
}

void Request::Abandon()
{
    FPending = false;
    Unlisten();
}

void Request::Response(uint response, const QVariantMap &results)
{
    if (FPending)
        Finish(response, results);
}

void Request::Finish(uint response, const QVariantMap &results)
{
    FPending = false;
    Unlisten();
    // `done` may destroy this object: nothing of it is touched afterwards.
    Done done = std::move(FDone);
    done(response, results);
}

SessionWatch::SessionWatch(QDBusConnection bus, const QString &session,
                           std::function<void()> closed)
    : FBus(bus), FSession(session), FClosed(std::move(closed))
{
    FBus.connect(Service, FSession, SessionInterface, QStringLiteral("Closed"), this,
                 SLOT(Closed(QVariantMap)));
}

SessionWatch::~SessionWatch()
{
    FBus.disconnect(Service, FSession, SessionInterface, QStringLiteral("Closed"), this,
                    SLOT(Closed(QVariantMap)));
}

void SessionWatch::Closed(const QVariantMap &)
{
    if (FClosed)
        FClosed();
}

namespace {
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
}

ShortcutWatch::ShortcutWatch(
    QDBusConnection bus, std::function<void(const QString &session, const QString &id)> activated)
    : FBus(bus), FActivated(std::move(activated))
{
    // A slot's argument types are looked up by name: QDBusObjectPath must be
    // known to the type system before the first connection needs it.
    qRegisterMetaType<QDBusObjectPath>();
    FBus.connect(Service, DesktopPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

ShortcutWatch::~ShortcutWatch()
{
    FBus.disconnect(Service, DesktopPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                    SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

void ShortcutWatch::Activated(const QDBusObjectPath &session, const QString &id, qulonglong,
                              const QVariantMap &)
{
    FActivated(session.path(), id);
}

void CloseSession(QDBusConnection bus, const QString &session, bool wait)
{
    if (!session.isEmpty())
        CallClose(bus, session, SessionInterface, wait);
}

void GetProperties(QDBusConnection bus, const QString &interface, QObject *context,
                   std::function<void(bool offered, const QVariantMap &)> done)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        Service, DesktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    message.setArguments({interface});
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, CallTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         QDBusPendingReply<QVariantMap> reply = *w;
                         // A portal without the interface answers with no
                         // error but no properties either.
                         const bool offered = !reply.isError() && !reply.value().isEmpty();
                         done(offered, offered ? reply.value() : QVariantMap());
                     });
}

}  // namespace platform::portal
