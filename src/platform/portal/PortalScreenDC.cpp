// The screen as the desktop portal streams it: org.freedesktop.portal.ScreenCast
// over D-Bus for the user's consent and the streams, PipeWire for the
// pictures and the pointer.
//
// Everything runs on the GUI thread: the D-Bus steps, and PipeWire's loop,
// dispatched from Qt's event loop. The newest buffer with a picture is held
// (not given back) until a newer one arrives, so a read copies from it
// directly and only the rectangle it asks for. News (a picture, a pointer
// move) and the end of a stream are handed on through the event loop, never
// from within PipeWire's dispatch, which the window's answer (stopping, for
// one) may not reenter.
//
// Resting: a still desktop sends nothing, so a tick that finds no picture
// and no pointer move since the one before has nothing new to show; the
// next picture (with a change inside the area, where the desktop says what
// changed) or pointer move ends a wait.

#include "Portal.h"
#include "PortalSession.h"
#include "pipewire/PipeWireCast.h"
#include "PortalPlatform.h"
#include "ScreenCastToken.h"
#include "ScreenDC.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

const QString ScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Source types and cursor modes of the ScreenCast interface.
constexpr uint SourceMonitor = 1;
constexpr uint CursorHidden = 1;
constexpr uint CursorMetadata = 4;
// persist_mode: until the user revokes it, also after a restart.
constexpr uint PersistUntilRevoked = 2;
// restore tokens and persist_mode came with version 4.
constexpr uint PersistVersion = 4;

QString RefusedText() { return QStringLiteral("Screen sharing was not allowed; Go asks again."); }
QString NoPortalText()
{
    return QStringLiteral("This desktop cannot share its screen: it has no screen-cast portal.");
}
QString FailedText() { return QStringLiteral("The desktop could not share its screen."); }
QString NoPointerText()
{
    return QStringLiteral("This desktop does not tell where the pointer is: "
                          "drag from the picture to aim.");
}

class PortalScreenDC final : public ScreenDC {
public:
    PortalScreenDC() : FBus(portal::ConnectSessionBus()), FSession(FBus, ScreenCastInterface)
    {
        FSession.OnClosed = [this] { Ended(); };
    }

    ~PortalScreenDC() override
    {
        Close(true);
        portal::DisconnectSessionBus(FBus);
    }

private:
    // `f` wrapped so that it runs only if no Stop or new Start came between.
    template <typename F>
    auto Guarded(F f)
    {
        return [this, generation = FGeneration, f = std::move(f)](auto &&...args) {
            if (generation == FGeneration)
                f(std::forward<decltype(args)>(args)...);
        };
    }

public:
    void Start(std::function<void(const StartResult &)> done) override
    {
        Close(false);
        FDone = std::move(done);
        FToken = LoadScreenCastToken();
        FAskedWithoutToken = FToken.isEmpty();
        // A state folder that is not the user's own keeps no answer: the
        // desktop asks every time, and the notice says why.
        if (const QString problem = ScreenCastTokenFolderProblem(); !problem.isEmpty() && OnNotice)
            OnNotice(problem);
        if (!FBus.isConnected()) {
            Finish({StartResult::Failed, NoPortalText()});
            return;
        }
        Enter(Phase::Checking);
        portal::GetProperties(
            FBus, ScreenCastInterface, &FContext,
            Guarded([this](bool offered, const QVariantMap &properties) {
                if (!offered) {
                    Finish({StartResult::Failed, NoPortalText()});
                    return;
                }
                FVersion = properties.value(QStringLiteral("version")).toUInt();
                FCursorModes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
                CreateSession();
            }));
    }

    void Stop() override { Close(false); }

    bool HasPicture() const override { return FCast && FCast->HasPicture(); }

    bool KnowsPointer() const override { return FCast && FPointerKnown; }
    bool PointerShown() const override
    {
        return !(FCast && FPointerKnown) || FCast->Pointer().shown;
    }

    QPoint CursorPos() override
    {
        if (FCast && FPointerKnown) {
            const PipeWireCast::PointerSample pointer = FCast->Pointer();
            FMovesRead = pointer.moves;
            if (pointer.position)
                FLastPointer = *pointer.position;
            return FLastPointer;
        }
        // The desktop does not tell: where the pointer was last seen over
        // this program's windows (or dragged from them).
        return QCursor::pos();
    }

    // The screen-cast portal gives no way to move the pointer: it stays
    // where the user put it.
    void SetCursorPos(QPoint) override {}

    bool AreaChanged(std::span<const QRect> areas) override
    {
        if (!FCast)
            return true;
        // A move after the pointer was read: the next tick reads it.
        const bool moved = FCast->Pointer().moves != FMovesRead;
        return FCast->TakeChanges(areas) || moved;
    }

    bool WaitForChange(std::span<const QRect> areas, std::function<void()> changed) override
    {
        if (!FCast || News(areas)) {
            CancelWait();
            return false;
        }
        FWait = std::move(changed);
        FWaitAreas.assign(areas.begin(), areas.end());
        FWaitMoves = FMovesRead;
        return true;
    }

    void CancelWait() override { FWait = nullptr; }

    const char *ReadMethod() const override { return "portal"; }

    QRect Geometry() const override { return FCast ? FCast->Geometry() : QRect(); }

protected:
    uint32_t ReadPixel(int32_t x, int32_t y) override
    {
        return FCast ? FCast->Pixel(x, y) : CLR_INVALID;
    }

    PixelView Fetch(const QRect &area) override
    {
        if (!FCast || !FCast->HasPicture())
            return {};
        // One buffer of the largest area asked for, reused.
        if (FCopy.width() < area.width() || FCopy.height() < area.height())
            FCopy = QImage(std::max(area.width(), FCopy.width()),
                           std::max(area.height(), FCopy.height()), QImage::Format_RGB32);
        QImage view(FCopy.bits(), area.width(), area.height(), FCopy.bytesPerLine(),
                    QImage::Format_RGB32);
        FCast->Copy(area, view);
        return {FCopy.constBits(), FCopy.bytesPerLine(), area};
    }

private:
    // The start, step by step; each step's answer leads to the next one.
    enum class Phase {
        Stopped,     // nothing held
        Checking,    // asking what the portal offers
        Creating,    // CreateSession
        Selecting,   // SelectSources
        Asking,      // Start: the desktop may ask the user
        Connecting,  // OpenPipeWireRemote and the streams
        Sharing,     // started: the streams run until Stop or the desktop ends them
    };

    // The one place the phase changes.
    void Enter(Phase next)
    {
        if (next == Phase::Stopped) {
            // Answers and posts of the steps before are dropped.
            ++FGeneration;
            FDone = nullptr;
        }
        FPhase = next;
    }

    std::function<void(portal::PortalSession::Outcome)> Failure()
    {
        return [this](portal::PortalSession::Outcome outcome) { Refused(outcome); };
    }

    void CreateSession()
    {
        Enter(Phase::Creating);
        FSession.Create(
            {{QStringLiteral("session_handle_token"), portal::NewToken("glimra_screen")}},
            [this](const QVariantMap &) { SelectSources(); }, Failure());
    }

    void SelectSources()
    {
        Enter(Phase::Selecting);
        FPointerKnown = FCursorModes & CursorMetadata;
        QVariantMap options{
            {QStringLiteral("types"), SourceMonitor},
            {QStringLiteral("multiple"), true},
            {QStringLiteral("cursor_mode"), FPointerKnown ? CursorMetadata : CursorHidden},
        };
        if (FVersion >= PersistVersion) {
            options.insert(QStringLiteral("persist_mode"), PersistUntilRevoked);
            if (!FToken.isEmpty())
                options.insert(QStringLiteral("restore_token"), FToken);
        }
        FSession.Ask(
            QStringLiteral("SelectSources"), {options},
            [this](const QVariantMap &) { StartCast(); }, Failure());
    }

    void StartCast()
    {
        Enter(Phase::Asking);
        FSession.Ask(
            QStringLiteral("Start"), {portal::ParentWindow(), QVariantMap()},
            [this](const QVariantMap &results) {
                FMonitors = Monitors(results.value(QStringLiteral("streams")));
                const QString token = results.value(QStringLiteral("restore_token")).toString();
                if (!token.isEmpty() && token != FToken)
                    SaveScreenCastToken(token);
                if (FMonitors.empty()) {
                    Finish({StartResult::Failed, FailedText()});
                    return;
                }
                OpenPipeWire();
            },
            Failure());
    }

    void OpenPipeWire()
    {
        Enter(Phase::Connecting);
        QDBusMessage message = QDBusMessage::createMethodCall(portal::Service, portal::DesktopPath,
                                                              ScreenCastInterface,
                                                              QStringLiteral("OpenPipeWireRemote"));
        message.setArguments(
            {QVariant::fromValue(QDBusObjectPath(FSession.Handle())), QVariantMap()});
        auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(message), &FContext);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &FContext,
                         Guarded([this](QDBusPendingCallWatcher *w) {
                             w->deleteLater();
                             QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                             const int fd =
                                 reply.isError() || !reply.value().isValid()
                                     ? -1
                                     : fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
                             if (fd < 0) {
                                 Finish({StartResult::Failed, FailedText()});
                                 return;
                             }
                             const int generation = FGeneration;
                             FCast = std::make_unique<PipeWireCast>(
                                 fd, FMonitors, [this, generation] { PostNews(generation); },
                                 [this, generation] { PostEnded(generation); });
                             if (!FCast->Ok()) {
                                 Finish({StartResult::Failed, FailedText()});
                                 return;
                             }
                             Finish({});
                             if (!FPointerKnown && OnNotice)
                                 OnNotice(NoPointerText());
                         }));
    }

    void Refused(portal::PortalSession::Outcome outcome)
    {
        const bool refused = outcome == portal::PortalSession::Outcome::Refused;
        // A stored answer that led to a question or an error is stale: it is
        // dropped, and after an error the question is asked afresh, once.
        if (!FToken.isEmpty()) {
            DropScreenCastToken();
            FToken.clear();
            if (!refused && !FAskedWithoutToken) {
                auto done = std::move(FDone);
                Close(false);
                FDone = std::move(done);
                FAskedWithoutToken = true;
                CreateSession();
                return;
            }
        }
        Finish({refused ? StartResult::Refused : StartResult::Failed,
                refused ? RefusedText() : FailedText()});
    }

    // Ends the start: on failure everything taken so far is given back.
    void Finish(const StartResult &result)
    {
        auto done = std::move(FDone);
        FDone = nullptr;
        if (result.code != StartResult::Started)
            Close(false);
        else
            Enter(Phase::Sharing);
        if (done)
            done(result);
    }

    // The desktop ended the sharing or a step of the start.
    void Ended()
    {
        if (FPhase == Phase::Stopped)
            return;
        if (FPhase != Phase::Sharing) {
            Finish({StartResult::Failed, FailedText()});
            return;
        }
        Close(false);
        if (OnEnded)
            OnEnded();
    }

    // Whether the pointer moved since it was last read, or a picture came
    // with a change within `area` since the last AreaChanged.
    bool News(std::span<const QRect> areas) const
    {
        return FCast->Pointer().moves != FMovesRead || FCast->PeekChanges(areas);
    }

    // One post at a time, which looks at everything that came until it
    // runs.
    void PostNews(int generation)
    {
        if (FNewsPosted)
            return;
        FNewsPosted = true;
        QMetaObject::invokeMethod(
            &FContext,
            [this, generation] {
                FNewsPosted = false;
                if (generation != FGeneration || !FCast)
                    return;
                const PipeWireCast::PointerSample pointer = FCast->Pointer();
                // Decided before the move is reported: reporting it may
                // read the pointer.
                const bool wake =
                    FWait && (pointer.moves != FWaitMoves || FCast->PeekChanges(FWaitAreas));
                if (pointer.moves != FMovesReported && pointer.position) {
                    FMovesReported = pointer.moves;
                    FLastPointer = *pointer.position;
                    if (FPointerKnown && OnPointerMoved)
                        OnPointerMoved(*pointer.position);
                }
                // Unless the report stopped the screen or ended the wait.
                if (wake && generation == FGeneration && FWait) {
                    const std::function<void()> changed = std::move(FWait);
                    FWait = nullptr;
                    changed();
                }
            },
            Qt::QueuedConnection);
    }

    void PostEnded(int generation)
    {
        QMetaObject::invokeMethod(
            &FContext,
            [this, generation] {
                if (generation == FGeneration)
                    Ended();
            },
            Qt::QueuedConnection);
    }

    static std::vector<PipeWireCast::Monitor> Monitors(const QVariant &streams)
    {
        std::vector<PipeWireCast::Monitor> monitors;
        if (streams.userType() != qMetaTypeId<QDBusArgument>())
            return monitors;
        const QDBusArgument arg = streams.value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::ArrayType)
            return monitors;
        arg.beginArray();
        while (!arg.atEnd()) {
            PipeWireCast::Monitor m;
            QVariantMap properties;
            arg.beginStructure();
            arg >> m.node >> properties;
            arg.endStructure();
            const auto pair = [&](const char *key) {
                QPoint p;
                const QVariant v = properties.value(QLatin1String(key));
                if (v.userType() == qMetaTypeId<QDBusArgument>()) {
                    const QDBusArgument a = v.value<QDBusArgument>();
                    int x = 0, y = 0;
                    a.beginStructure();
                    a >> x >> y;
                    a.endStructure();
                    p = QPoint(x, y);
                }
                return p;
            };
            m.position = pair("position");
            const QPoint size = pair("size");
            m.size = QSize(size.x(), size.y());
            monitors.push_back(m);
        }
        arg.endArray();
        return monitors;
    }

    // Gives back everything: the pending question, the streams, the session.
    void Close(bool atExit)
    {
        Enter(Phase::Stopped);
        FWait = nullptr;
        FMovesRead = FMovesReported = 0;
        FCast.reset();
        FSession.Close(atExit);
        FMonitors.clear();
    }

    QDBusConnection FBus;
    // Owns the queued news and ends and the pending D-Bus calls; what is
    // queued dies with it.
    QObject FContext;
    portal::PortalSession FSession;
    Phase FPhase = Phase::Stopped;
    std::unique_ptr<PipeWireCast> FCast;
    std::function<void(const StartResult &)> FDone;
    QString FToken;
    bool FAskedWithoutToken = false;
    uint FVersion = 0;
    uint FCursorModes = 0;
    bool FPointerKnown = false;
    QPoint FLastPointer;
    std::vector<PipeWireCast::Monitor> FMonitors;
    QImage FCopy;
    bool FNewsPosted = false;
    // The pointer's move count when CursorPos last read it and when its
    // move was last reported.
    uint64_t FMovesRead = 0;
    uint64_t FMovesReported = 0;
    // The window's wait while it rests, and the area it watches.
    std::function<void()> FWait;
    std::vector<QRect> FWaitAreas;
    uint64_t FWaitMoves = 0;
    // Counts stops: answers and posts of an earlier start are recognised
    // and dropped.
    int FGeneration = 0;
};

}  // namespace

std::unique_ptr<ScreenDC> CreatePortalScreenDC() { return std::make_unique<PortalScreenDC>(); }

}  // namespace platform
