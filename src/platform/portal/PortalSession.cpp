/*
 * Carries a portal session through its asynchronous steps on D-Bus. Create first resets the
 * object, then sends CreateSession; its answer sets the handle and starts the watch, after which
 * Ask can send further calls. Both go through Call, which keeps a single request in FRequest.
 * Callbacks capture FGeneration, and Close advances it, so whatever arrives late from before a
 * Close is ignored.
 */
#include "PortalSession.h"

#include <QDBusObjectPath>

namespace platform::portal {

PortalSession::PortalSession(QDBusConnection bus, QString interface)
    : FBus(std::move(bus)), FInterface(std::move(interface))
{}

PortalSession::~PortalSession() { Close(true); }

void PortalSession::Create(const QVariantMap &options, Next created, Failure failed)
{
    Close();
    FHandle = SessionPath(FBus, options.value(QStringLiteral("session_handle_token")).toString());
    // Read after Close() has advanced the counter; a value taken before it would make the answer
    // to this very call look stale.
    const int generation = FGeneration;
    Call(
        QStringLiteral("CreateSession"), {options},
        [this, generation, created = std::move(created), failed](const QVariantMap &results) {
            // Some portals give the handle as a string, some as a path.
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            const QString path = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                                     ? handle.value<QDBusObjectPath>().path()
                                     : handle.toString();
            // FHandle keeps the path derived from the token here, so a later Close still addresses
            // a session there.
            if (path.isEmpty()) {
                failed(Outcome::Failed);
                return;
            }
            FHandle = path;
            FCreated = true;
            FWatch = std::make_unique<SessionWatch>(FBus, FHandle, [this, generation] {
                // Close releases the watch with deleteLater, so it can still fire for a moment
                // after its session was given up.
                if (generation != FGeneration)
                    return;
                // Set before OnClosed runs, so that Open() is already false there and a Close()
                // made from it sends no CloseSession.
                FClosedByDesktop = true;
                if (OnClosed)
                    OnClosed();
            });
            // Comes last because `created` may call Ask, which needs FCreated and the final
            // handle.
            created(results);
        },
        failed);
}

void PortalSession::Ask(const QString &method, QVariantList args, Next next, Failure failed)
{
    if (!Open()) {
        failed(Outcome::Failed);
        return;
    }
    args.prepend(QVariant::fromValue(QDBusObjectPath(FHandle)));
    Call(method, std::move(args), std::move(next), std::move(failed));
}

void PortalSession::Call(const QString &method, QVariantList args, Next next, Failure failed)
{
    // A new call does not advance FGeneration, so the check below filters only answers from before
    // a Close, not those of a replaced request.
    if (FRequest) {
        FRequest->Close();
        FRequest->deleteLater();
    }
    const int generation = FGeneration;
    FRequest = new Request(FBus, FInterface, method, std::move(args),
                           [this, generation, next = std::move(next),
                            failed = std::move(failed)](uint response, const QVariantMap &results) {
                               if (generation != FGeneration)
                                   return;
                               if (response == ResponseSuccess)
                                   next(results);
                               else
                                   failed(response == ResponseCancelled ? Outcome::Refused
                                                                        : Outcome::Failed);
                           });
    // Requests waiting for deleteLater are children too, so none outlives the `this` its callback
    // captured.
    FRequest->setParent(&FContext);
}

void PortalSession::Close(bool atExit)
{
    // A call made at generation 1 finds 2 here afterwards and returns without running `next` or
    // `failed`.
    ++FGeneration;
    if (FRequest) {
        // The session's close below withdraws its question.
        if (Open())
            FRequest->Abandon();
        else
            FRequest->Close(atExit);
        if (atExit)
            delete FRequest.data();
        else
            FRequest->deleteLater();
        FRequest = nullptr;
    }
    // Not deleted at once: this may run within the watch's own Closed.
    if (FWatch)
        FWatch.release()->deleteLater();
    // Also a session whose CreateSession is unanswered: the portal may make
    // it after all.
    if (!FClosedByDesktop)
        CloseSession(FBus, FHandle, atExit);
    // Cleared only now, since CloseSession above needs the handle.
    FHandle.clear();
    FCreated = false;
    FClosedByDesktop = false;
}

}  // namespace platform::portal
