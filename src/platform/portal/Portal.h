#pragma once
// The desktop portal's D-Bus conventions, shared by the portal screen and the
// portal hot keys. Private to the platform layer.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace platform::portal {

inline const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// Response codes of a request.
inline constexpr uint ResponseSuccess = 0;
inline constexpr uint ResponseCancelled = 1;
inline constexpr uint ResponseOther = 2;

// A private connection to the session bus named by DBUS_SESSION_BUS_ADDRESS
// as it is now (each object talks to the bus of its own creation time).
QDBusConnection ConnectSessionBus();
// Closes a connection made by ConnectSessionBus.
void DisconnectSessionBus(const QDBusConnection &bus);

// The path the portal gives a session created with `token` by this
// connection: the unique name without its colon, dots turned into
// underscores.
QString SessionPath(const QDBusConnection &bus, const QString &token);

// The parent_window of a portal dialog: "x11:<window id in hex>" of the
// window the user is working in (the focused one, else the first shown
// top-level window) when the windows are X11 windows; empty otherwise, which
// the portal takes as no parent.
QString ParentWindow();

// A token for handle_token / session_handle_token: letters, digits and
// underscores, unique within this process.
QString NewToken(const char *prefix);

// One portal method that answers through a Request object: the call returns
// the request's path, the answer comes later as its Response signal. The
// Response is listened for before the call is made, on the path the portal
// will choose (from the connection's unique name and the handle_token), so
// a fast answer is not missed. While no answer has come the request is
// pending; destroying the object or Close() then closes the request on the
// portal's side, so no dialog is left open for a client that has gone.
class Request : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(uint response, const QVariantMap &results)>;

    // Calls `method` of `interface` with `args`, whose last element must be
    // the options map (handle_token is added to it). `done` is called once,
    // on this thread: with the portal's response, or with ResponseOther and
    // an "error" entry when the call itself failed. It may destroy this
    // object.
    Request(QDBusConnection bus, const QString &interface, const QString &method, QVariantList args,
            Done done);
    ~Request() override;

    bool Pending() const { return FPending; }
    // Closes the request on the portal's side if it is still pending; `done`
    // is not called afterwards. Waits for the portal only when `wait` (at
    // exit, so that the message leaves before the process does).
    void Close(bool wait = false);
    // Stops waiting for the response without telling the portal: for a
    // request whose session is being closed, which ends the request too.
    // (GNOME's backend 43 crashes when the request of its open share
    // question is closed; closing the session dismisses the question.)
    void Abandon();

public Q_SLOTS:
    void Response(uint response, const QVariantMap &results);

private:
    void Listen(const QString &path);
    void Unlisten();
    void Finish(uint response, const QVariantMap &results);

    QDBusConnection FBus;
    QString FPath;
    bool FListening = false;
    bool FPending = true;
    Done FDone;
};

// Listens to a portal session's Closed signal until destroyed.
class SessionWatch : public QObject {
    Q_OBJECT
public:
    SessionWatch(QDBusConnection bus, const QString &session, std::function<void()> closed);
    ~SessionWatch() override;

public Q_SLOTS:
    void Closed(const QVariantMap &details);

private:
    QDBusConnection FBus;
    QString FSession;
    std::function<void()> FClosed;
};

// Listens to the GlobalShortcuts Activated signal until destroyed; `activated`
// gets the session and the shortcut's id.
class ShortcutWatch : public QObject {
    Q_OBJECT
public:
    ShortcutWatch(QDBusConnection bus,
                  std::function<void(const QString &session, const QString &id)> activated);
    ~ShortcutWatch() override;

public Q_SLOTS:
    void Activated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                   const QVariantMap &options);

private:
    QDBusConnection FBus;
    std::function<void(const QString &, const QString &)> FActivated;
};

// Closes a portal session. Never waits unless `wait` (at exit, so that the
// message leaves before the process does).
void CloseSession(QDBusConnection bus, const QString &session, bool wait = false);

// The properties of a portal interface, asked for asynchronously; `done`
// gets false when the portal does not offer the interface.
void GetProperties(QDBusConnection bus, const QString &interface, QObject *context,
                   std::function<void(bool offered, const QVariantMap &)> done);

}  // namespace platform::portal
