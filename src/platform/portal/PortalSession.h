#pragma once
// One session of a desktop-portal interface (ScreenCast, GlobalShortcuts),
// from CreateSession to its close: the one request in flight, the session
// handle the portal answered, the desktop closing it, and giving it all back.
// Private to the platform layer.

#include "Portal.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform::portal {

class PortalSession {
public:
    // How a call ended that did not succeed.
    enum class Outcome {
        Refused,  // the user said no (response 1)
        Failed,   // the portal or the desktop failed: another response, a
                  // D-Bus error, or an answer without a session handle
    };
    using Next = std::function<void(const QVariantMap &results)>;
    using Failure = std::function<void(Outcome)>;

    PortalSession(QDBusConnection bus, QString interface);
    // Close(true).
    ~PortalSession();
    PortalSession(const PortalSession &) = delete;
    PortalSession &operator=(const PortalSession &) = delete;

    // Calls CreateSession with `options`, which must hold the
    // session_handle_token. On success the handle is known and `created`
    // runs; otherwise `failed`. Closes whatever this object held before.
    void Create(const QVariantMap &options, Next created, Failure failed);

    // Calls `method` of the interface with the session handle first, then
    // `args` (whose last element is the options map), answered through a
    // request: `next` on success, else `failed`. Only while the session is
    // open; a request still pending is withdrawn first.
    void Ask(const QString &method, QVariantList args, Next next, Failure failed);

    // The session's handle: as the portal answered it, or while CreateSession
    // is pending the one it will answer (a desktop may send the session's
    // signals before its answer arrives); empty when there is none.
    const QString &Handle() const { return FHandle; }
    // Whether CreateSession was answered with a handle, and the session was
    // neither closed since nor closed by the desktop.
    bool Open() const { return FCreated && !FClosedByDesktop; }
    // Whether a call waits for its answer.
    bool Pending() const { return FRequest && FRequest->Pending(); }

    // Called on the GUI thread when the desktop closed the session.
    std::function<void()> OnClosed;

    // Gives everything back: withdraws the pending question, closes the
    // session unless the desktop did, and drops the answers of every call
    // made before. A question is withdrawn by closing its session where
    // there is one (GNOME's backend 43 crashes when the request of its open
    // share dialog is closed; closing the session dismisses the dialog), else
    // by closing its request, and a session that CreateSession may still
    // make is closed at the handle it will have. Waits for the portal only
    // when `atExit`, so that the messages leave before the process does.
    void Close(bool atExit = false);

private:
    void Call(const QString &method, QVariantList args, Next next, Failure failed);

    QDBusConnection FBus;
    QString FInterface;
    QPointer<Request> FRequest;
    std::unique_ptr<SessionWatch> FWatch;
    QString FHandle;
    bool FCreated = false;
    bool FClosedByDesktop = false;
    // Owns the requests: what is pending dies with it.
    QObject FContext;
    // Counts closes: answers to calls made before one are dropped.
    int FGeneration = 0;
};

}  // namespace platform::portal
