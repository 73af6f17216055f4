// The keyboard focus and the text caret over the accessibility bus.

#include "AtspiFocusWatch.h"

#include "AtspiRules.h"
#include "portal/Portal.h"

#include <QAtomicInteger>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

namespace platform {

QString FocusOnWaylandText()
{
    return QStringLiteral("Following the keyboard needs an X11 session: on Wayland a program "
                          "cannot tell where its controls are on the screen.");
}

QString NoAccessibilityBusText()
{
    return QStringLiteral("Following the keyboard needs the desktop's accessibility bus "
                          "(at-spi2-core), which is not running.");
}

QString AccessibilitySwitchedOnText()
{
    return QStringLiteral("The desktop's accessibility was off: it is on while the keyboard "
                          "is followed.");
}

namespace {

using namespace atspi;

const QString BusService = QStringLiteral("org.a11y.Bus");
const QString BusPath = QStringLiteral("/org/a11y/bus");
const QString StatusInterface = QStringLiteral("org.a11y.Status");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString DBusService = QStringLiteral("org.freedesktop.DBus");
const QString DBusPath = QStringLiteral("/org/freedesktop/DBus");

// /proc/<pid>/environ is read up to this much: environments are a few KiB.
constexpr qint64 EnvironLimit = 1 << 20;

bool WaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qGuiApp ||
           QGuiApplication::platformName() != QLatin1String("xcb");
}

// The first argument of a reply, unwrapped from a variant (Properties.Get).
QVariant FirstArgument(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant v = reply.arguments().first();
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

// A box from a reply of four ints (Text.GetCharacterExtents) or of one
// (iiii) structure (Component.GetExtents); nothing for anything else.
std::optional<QRect> BoxFrom(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    const QVariantList args = reply.arguments();
    int v[4] = {};
    if (args.size() == 4) {
        for (int i = 0; i < 4; ++i) {
            if (args[i].userType() != QMetaType::Int)
                return std::nullopt;
            v[i] = args[i].toInt();
        }
    } else if (args.size() == 1 && args[0].userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = args[0].value<QDBusArgument>();
        if (arg.currentSignature() != QLatin1String("(iiii)"))
            return std::nullopt;
        arg.beginStructure();
        arg >> v[0] >> v[1] >> v[2] >> v[3];
        arg.endStructure();
    } else {
        return std::nullopt;
    }
    return AnsweredBox(v[0], v[1], v[2], v[3]);
}

// What one run of the watch holds, from Start to Stop: the accessibility
// bus, the registrations, and every question still out (their watchers are
// children of this object, so none answers after it is gone).
class WatchRun : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QDBusMessage &)>;

    WatchRun(QDBusConnection session, std::function<void(const TFocusMove &)> moved,
             std::function<void(bool switchedOn)> enabled, std::function<void()> noBus)
        : FSession(session), FMoved(std::move(moved)), FEnabled(std::move(enabled)),
          FNoBus(std::move(noBus))
    {
        AskEnabled();
    }

    ~WatchRun() override
    {
        if (!FBusName.isEmpty()) {
            for (const auto &[interface, member] : Signals())
                FBus.disconnect(QString(), QString(), interface, member, this,
                                SLOT(Event(QDBusMessage)));
            // Closing the connection ends its registrations at the registry.
            QDBusConnection::disconnectFromBus(FBusName);
        }
    }

public Q_SLOTS:
    void Event(const QDBusMessage &message)
    {
        const QVariantList args = message.arguments();
        if (args.size() < 2)
            return;
        const TEvent event =
            ParseEvent(message.interface(), message.member(), args[0].toString(), args[1].toInt());
        const TObject object{message.service(), message.path()};
        switch (FTracker.Take(event, object)) {
        case TFocusTracker::TAsk::FocusBox:
            AskBox(object, FTracker.Asked());
            break;
        case TFocusTracker::TAsk::SelectedBox:
            AskItem(object, FTracker.Asked());
            break;
        case TFocusTracker::TAsk::CaretBox:
            AskCaret(object, event.offset, FTracker.Asked());
            break;
        case TFocusTracker::TAsk::Nothing:
            break;
        }
    }

private:
    static std::vector<std::pair<QString, QString>> Signals()
    {
        return {{ObjectEvents, QStringLiteral("StateChanged")},
                {ObjectEvents, QStringLiteral("TextCaretMoved")},
                {WindowEvents, QStringLiteral("Activate")},
                {WindowEvents, QStringLiteral("Deactivate")}};
    }

    // Sends `message` on `bus`; `reply` gets the answer, or an error message
    // when none came within `timeoutMs`.
    void Call(const QDBusConnection &bus, const QDBusMessage &message, int timeoutMs, Reply reply)
    {
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [reply = std::move(reply)](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    reply(w->reply());
                });
    }

    void CallObject(const TObject &object, const QString &interface, const QString &method,
                    const QVariantList &args, Reply reply)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(object.sender, object.path, interface, method);
        message.setArguments(args);
        Call(FBus, message, CallTimeoutMs, std::move(reply));
    }

    // Set-up: the switch, the address, the registry.
    void AskEnabled()
    {
        QDBusMessage get =
            QDBusMessage::createMethodCall(BusService, BusPath, PropertiesInterface, "Get");
        get.setArguments({StatusInterface, QStringLiteral("IsEnabled")});
        Call(FSession, get, SetUpTimeoutMs, [this](const QDBusMessage &reply) {
            if (reply.type() != QDBusMessage::ReplyMessage) {
                FNoBus();
                return;
            }
            if (!FirstArgument(reply).toBool()) {
                QDBusMessage set =
                    QDBusMessage::createMethodCall(BusService, BusPath, PropertiesInterface, "Set");
                set.setArguments({StatusInterface, QStringLiteral("IsEnabled"),
                                  QVariant::fromValue(QDBusVariant(true))});
                // Counted as switched on when asked: switching back off at
                // Stop is harmless if the answer never came.
                FSession.asyncCall(set, SetUpTimeoutMs);
                FEnabled(true);
            }
            AskAddress();
        });
    }

    void AskAddress()
    {
        const QDBusMessage message =
            QDBusMessage::createMethodCall(BusService, BusPath, BusService, "GetAddress");
        Call(FSession, message, SetUpTimeoutMs, [this](const QDBusMessage &reply) {
            const QString address = FirstArgument(reply).toString();
            if (address.isEmpty()) {
                FNoBus();
                return;
            }
            static QAtomicInteger<int> counter;
            FBusName = QStringLiteral("glimra-a11y-%1").arg(counter.fetchAndAddRelaxed(1));
            // A local socket to the launcher's own bus daemon, as the session
            // bus's connection is made.
            FBus = QDBusConnection::connectToBus(address, FBusName);
            if (!FBus.isConnected()) {
                FNoBus();
                return;
            }
            // Listening before registering: no event is missed in between.
            for (const auto &[interface, member] : Signals())
                FBus.connect(QString(), QString(), interface, member, this,
                             SLOT(Event(QDBusMessage)));
            Register();
        });
    }

    void Register()
    {
        const QDBusMessage introspect = QDBusMessage::createMethodCall(
            RegistryService, RegistryPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
            QStringLiteral("Introspect"));
        Call(FBus, introspect, SetUpTimeoutMs, [this](const QDBusMessage &reply) {
            const int arity = RegisterEventArity(FirstArgument(reply).toString());
            for (const QString &event : WatchedEvents()) {
                QDBusMessage message = QDBusMessage::createMethodCall(
                    RegistryService, RegistryPath, RegistryInterface, "RegisterEvent");
                if (arity == 1)
                    message.setArguments({event});
                else
                    message.setArguments({event, QStringList(), QString()});
                Call(FBus, message, SetUpTimeoutMs, [](const QDBusMessage &) {});
            }
        });
    }

    // What a program's boxes need, asked once a program: its toolkit, then
    // its process's environment. `done` gets nothing when the program did
    // not answer; that is not kept, so the next move asks again.
    void WithTraits(const QString &sender, std::function<void(const TAppTraits *)> done)
    {
        if (const auto it = FTraits.find(sender); it != FTraits.end()) {
            done(&it->second);
            return;
        }
        auto &waiting = FWaiting[sender];
        waiting.push_back(std::move(done));
        if (waiting.size() > 1)
            return;
        // One property at a time: GTK 3 answers GetAll on its application
        // object with an error.
        auto property = [sender](const char *name) {
            QDBusMessage get =
                QDBusMessage::createMethodCall(sender, RootPath, PropertiesInterface, "Get");
            get.setArguments({ApplicationInterface, QString::fromLatin1(name)});
            return get;
        };
        Call(FBus, property("ToolkitName"), CallTimeoutMs,
             [this, sender, property](const QDBusMessage &reply) {
                 if (reply.type() != QDBusMessage::ReplyMessage) {
                     Traits(sender, nullptr);
                     return;
                 }
                 const QString toolkit = FirstArgument(reply).toString();
                 Call(FBus, property("Version"), CallTimeoutMs,
                      [this, sender, toolkit](const QDBusMessage &reply) {
                          if (reply.type() != QDBusMessage::ReplyMessage) {
                              Traits(sender, nullptr);
                              return;
                          }
                          AskEnvironment(sender, toolkit, FirstArgument(reply).toString());
                      });
             });
    }

    void AskEnvironment(const QString &sender, const QString &toolkit, const QString &version)
    {
        QDBusMessage pid = QDBusMessage::createMethodCall(DBusService, DBusPath, DBusService,
                                                          "GetConnectionUnixProcessID");
        pid.setArguments({sender});
        Call(FBus, pid, CallTimeoutMs, [this, sender, toolkit, version](const QDBusMessage &reply) {
            QByteArray environ;
            const uint process = FirstArgument(reply).toUInt();
            if (process > 0) {
                QFile file(QStringLiteral("/proc/%1/environ").arg(process));
                if (file.open(QIODevice::ReadOnly))
                    environ = file.read(EnvironLimit);
            }
            const TAppTraits traits = TraitsFor(toolkit, version, environ);
            Traits(sender, &traits);
        });
    }

    void Traits(const QString &sender, const TAppTraits *traits)
    {
        if (traits)
            FTraits[sender] = *traits;
        const auto waiting = std::move(FWaiting[sender]);
        FWaiting.erase(sender);
        for (const auto &done : waiting)
            done(traits);
    }

    void Deliver(uint64_t asked, TFocusMove::Kind kind, const QRect &box, const TAppTraits &traits)
    {
        const std::optional<QRect> device = DeviceBox(box, traits);
        if (!device || !FTracker.Fresh(asked))
            return;
        const TFocusMove move{kind, *device};
        if (FLast && *FLast == move)
            return;
        FLast = move;
        FMoved(move);
    }

    void AskBox(const TObject &object, uint64_t asked)
    {
        WithTraits(object.sender, [this, object, asked](const TAppTraits *traits) {
            if (!traits)
                return;
            CallObject(object, ComponentInterface, QStringLiteral("GetExtents"), {CoordScreen},
                       [this, asked, traits = *traits](const QDBusMessage &reply) {
                           if (const auto box = BoxFrom(reply))
                               Deliver(asked, TFocusMove::Kind::Focus, *box, traits);
                       });
        });
    }

    void AskItem(const TObject &object, uint64_t asked)
    {
        CallObject(object, AccessibleInterface, QStringLiteral("GetRole"), {},
                   [this, object, asked](const QDBusMessage &reply) {
                       if (IsItemRole(FirstArgument(reply).toUInt()))
                           AskBox(object, asked);
                   });
    }

    void AskCaret(const TObject &object, int offset, uint64_t asked)
    {
        WithTraits(object.sender, [this, object, offset, asked](const TAppTraits *traits) {
            if (!traits)
                return;
            CallObject(object, TextInterface, QStringLiteral("GetCharacterExtents"),
                       {offset, CoordScreen},
                       [this, object, offset, asked, traits = *traits](const QDBusMessage &reply) {
                           const auto box = BoxFrom(reply);
                           if (!box)
                               return;
                           if (const auto caret = CaretBox(*box)) {
                               Deliver(asked, TFocusMove::Kind::Caret, *caret, traits);
                               return;
                           }
                           // An empty field has no place for its caret: its
                           // focus box stands.
                           if (offset == 0)
                               return;
                           // Past the end of the text there is no character.
                           CallObject(object, TextInterface, QStringLiteral("GetCharacterExtents"),
                                      {offset - 1, CoordScreen},
                                      [this, asked, traits](const QDBusMessage &reply) {
                                          if (const auto last = BoxFrom(reply))
                                              Deliver(asked, TFocusMove::Kind::Caret,
                                                      PastLastCharacter(*last), traits);
                                      });
                       });
        });
    }

    QDBusConnection FSession;
    QDBusConnection FBus{QString()};
    QString FBusName;
    std::function<void(const TFocusMove &)> FMoved;
    std::function<void(bool)> FEnabled;
    std::function<void()> FNoBus;
    TFocusTracker FTracker;
    std::map<QString, TAppTraits> FTraits;
    std::map<QString, std::vector<std::function<void(const TAppTraits *)>>> FWaiting;
    std::optional<TFocusMove> FLast;
};

class AtspiFocusWatch final : public FocusWatch {
public:
    ~AtspiFocusWatch() override
    {
        Stop(true);
        if (FSessionOpen)
            portal::DisconnectSessionBus(FSession);
    }

    bool Available(QString *why) const override
    {
        QString reason;
        if (WaylandSession())
            reason = FocusOnWaylandText();
        else if (FNoBus)
            reason = NoAccessibilityBusText();
        if (why)
            *why = reason;
        return reason.isEmpty();
    }

    void Start() override
    {
        if (FRun || WaylandSession())
            return;
        if (!FSessionOpen) {
            FSession = portal::ConnectSessionBus();
            FSessionOpen = true;
        }
        if (!FSession.isConnected()) {
            NoBus();
            return;
        }
        FRun = std::make_unique<WatchRun>(
            FSession,
            [this](const TFocusMove &move) {
                if (OnMoved)
                    OnMoved(move);
            },
            [this](bool) {
                FSwitchedOn = true;
                Notice(AccessibilitySwitchedOnText());
            },
            [this] { NoBus(); });
    }

    void Stop() override { Stop(false); }

    bool Started() const override { return FRun != nullptr; }

private:
    void NoBus()
    {
        const bool first = !FNoBus;
        FNoBus = true;
        if (first)
            Notice(NoAccessibilityBusText());
    }

    // Said from the event loop, not from within the run's own answer: the
    // window may stop the watch when it hears it.
    void Notice(const QString &text)
    {
        if (!FRun) {
            if (OnNotice)
                OnNotice(text);
            return;
        }
        QTimer::singleShot(0, FRun.get(), [this, text] {
            if (OnNotice)
                OnNotice(text);
        });
    }

    // At destruction the switch is put back with a short wait, so that the
    // message leaves before the connection closes.
    void Stop(bool atExit)
    {
        FRun.reset();
        if (!FSwitchedOn)
            return;
        FSwitchedOn = false;
        QDBusMessage set =
            QDBusMessage::createMethodCall(BusService, BusPath, PropertiesInterface, "Set");
        set.setArguments({StatusInterface, QStringLiteral("IsEnabled"),
                          QVariant::fromValue(QDBusVariant(false))});
        if (atExit)
            FSession.call(set, QDBus::Block, CallTimeoutMs);
        else
            FSession.asyncCall(set);
    }

    QDBusConnection FSession{QString()};
    bool FSessionOpen = false;
    std::unique_ptr<WatchRun> FRun;
    bool FSwitchedOn = false;
    bool FNoBus = false;
};

}  // namespace

std::unique_ptr<FocusWatch> CreateAtspiFocusWatch() { return std::make_unique<AtspiFocusWatch>(); }

}  // namespace platform

#include "AtspiFocusWatch.moc"
