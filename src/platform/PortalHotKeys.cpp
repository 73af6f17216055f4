// Hot keys through org.freedesktop.portal.GlobalShortcuts: the registered
// keys are one set of shortcuts in one session, bound while any key is
// registered. The desktop shows them in its shortcut settings, where the
// user may change their keys.

#include "HotKeys.h"
#include "Portal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QPointer>
#include <QTimer>

#include <set>

namespace {

// One shortcut as the portal takes it: (s id, a{sv} properties).
struct TShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const TShortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, TShortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

}  // namespace

Q_DECLARE_METATYPE(TShortcut)

namespace platform {

namespace {

const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The session's handle_token stays the same from run to run: some desktops
// name the shortcuts' owner after it, and a new name each run finds the
// keys taken by the last one.
const QString SessionToken = QStringLiteral("glimra");

struct TKeyName {
    uint32_t keysym;
    const char *id;
    const char *description;
    const char *trigger;  // the freedesktop shortcut notation
};
constexpr TKeyName KeyNames[] = {
    {KeyEscape, "stop", "Stop tracking", "Escape"},
    {KeyF10, "set-reference", "Set the reference point at the pointer", "F10"},
    {KeyF11, "clear-reference", "Clear the reference point", "F11"},
};

TShortcut ShortcutOf(uint32_t keysym)
{
    for (const TKeyName &k : KeyNames)
        if (k.keysym == keysym)
            return {QLatin1String(k.id),
                    {{QStringLiteral("description"), QLatin1String(k.description)},
                     {QStringLiteral("preferred_trigger"), QLatin1String(k.trigger)}}};
    // Other function keys: F1 to F35 follow each other.
    const QString name = keysym >= 0xFFBE && keysym <= 0xFFE0
                             ? QStringLiteral("F%1").arg(keysym - 0xFFBE + 1)
                             : QString();
    return {QStringLiteral("key-%1").arg(keysym, 0, 16),
            {{QStringLiteral("description"), QStringLiteral("Glimra key %1").arg(name)},
             {QStringLiteral("preferred_trigger"), name}}};
}

class PortalHotKeys final : public HotKeys {
public:
    PortalHotKeys() : FBus(portal::ConnectSessionBus())
    {
        qDBusRegisterMetaType<TShortcut>();
        qDBusRegisterMetaType<QList<TShortcut>>();
        FSync.setSingleShot(true);
        FSync.setInterval(0);
        QObject::connect(&FSync, &QTimer::timeout, &FContext, [this] { Sync(); });
        FWatch = std::make_unique<portal::ShortcutWatch>(
            FBus, [this](const QString &session, const QString &id) { Activated(session, id); });
    }

    ~PortalHotKeys() override
    {
        CloseSession(true);
        FWatch.reset();
        portal::DisconnectSessionBus(FBus);
    }

    bool Register(int id, uint32_t keysym) override
    {
        if (FKeys.count(id))
            return false;
        FKeys[id] = keysym;
        if (FFocus)
            FFocus->Register(id, keysym);
        FSync.start();
        return true;
    }

    void Unregister(int id) override
    {
        if (!FKeys.erase(id))
            return;
        if (FFocus)
            FFocus->Unregister(id);
        FSync.start();
    }

    bool IsRegistered(int id) const override { return FKeys.count(id) != 0; }

private:
    // Brings the desktop's session in line with the registered keys, after
    // the calls of one moment (a start registers three keys in a row).
    void Sync()
    {
        if (FFocus)
            return;
        std::set<QString> wanted;
        for (const auto &[id, keysym] : FKeys)
            wanted.insert(ShortcutOf(keysym).id);
        if (wanted == FBound && (wanted.empty() || !FSession.isEmpty() || FRequest))
            return;
        CloseSession(false);
        FBound = wanted;
        if (wanted.empty())
            return;
        if (!FChecked) {
            const int generation = FGeneration;
            portal::GetProperties(FBus, ShortcutsInterface, &FContext,
                                  [this, generation](bool offered, const QVariantMap &) {
                                      if (generation != FGeneration)
                                          return;
                                      FChecked = true;
                                      if (offered)
                                          CreateSession();
                                      else
                                          FallBack();
                                  });
            return;
        }
        CreateSession();
    }

    QList<TShortcut> Shortcuts() const
    {
        QList<TShortcut> list;
        std::set<QString> seen;
        for (const auto &[id, keysym] : FKeys) {
            TShortcut s = ShortcutOf(keysym);
            if (seen.insert(s.id).second)
                list.append(s);
        }
        return list;
    }

    void CreateSession()
    {
        // Some desktops take the shortcuts from here, others from
        // BindShortcuts: both get them.
        const QVariantMap options{
            {QStringLiteral("session_handle_token"), SessionToken},
            {QStringLiteral("shortcuts"), QVariant::fromValue(Shortcuts())},
        };
        // A key may be pressed as soon as the desktop has the session, before
        // its answer arrives here: activations of the session's known path
        // count from the start.
        FSession = portal::SessionPath(FBus, SessionToken);
        Ask(QStringLiteral("CreateSession"), {options}, [this](const QVariantMap &results) {
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            FSession = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                           ? handle.value<QDBusObjectPath>().path()
                           : handle.toString();
            if (FSession.isEmpty()) {
                FallBack();
                return;
            }
            const int generation = FGeneration;
            FClosedWatch =
                std::make_unique<portal::SessionWatch>(FBus, FSession, [this, generation] {
                    // The desktop closed the session: bound again at the next
                    // change of the keys.
                    if (generation == FGeneration) {
                        FSessionClosedByDesktop = true;
                        CloseSession(false);
                    }
                });
            Ask(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(FSession)), QVariant::fromValue(Shortcuts()),
                 QString(), QVariantMap()},
                [](const QVariantMap &) {});
        });
    }

    // A portal call answered through a Request; a refusal or error means no
    // desktop-wide keys.
    void Ask(const QString &method, QVariantList args,
             std::function<void(const QVariantMap &)> next)
    {
        const int generation = FGeneration;
        if (FRequest) {
            FRequest->Close();
            FRequest->deleteLater();
        }
        FRequest = new portal::Request(
            FBus, ShortcutsInterface, method, std::move(args),
            [this, generation, next = std::move(next)](uint response, const QVariantMap &results) {
                if (generation != FGeneration)
                    return;
                if (response == portal::ResponseSuccess)
                    next(results);
                else
                    FallBack();
            });
        FRequest->setParent(&FContext);
    }

    // Keys while this program has the focus, said once.
    void FallBack()
    {
        CloseSession(false);
        FFocus = std::make_unique<FocusKeys>([this](int id) {
            if (OnHotKey)
                OnHotKey(id);
        });
        for (const auto &[id, keysym] : FKeys)
            FFocus->Register(id, keysym);
        if (!FNoticeGiven && OnNotice) {
            FNoticeGiven = true;
            OnNotice(FocusOnlyNotice());
        }
    }

    void Activated(const QString &session, const QString &shortcut)
    {
        if (session.isEmpty() || session != FSession)
            return;
        std::vector<int> ids;
        for (const auto &[id, keysym] : FKeys)
            if (ShortcutOf(keysym).id == shortcut)
                ids.push_back(id);
        for (int id : ids)
            if (OnHotKey)
                OnHotKey(id);
    }

    void CloseSession(bool atExit)
    {
        ++FGeneration;
        if (FRequest) {
            FRequest->Close(atExit);
            if (atExit)
                delete FRequest.data();
            else
                FRequest->deleteLater();
            FRequest = nullptr;
        }
        FClosedWatch.reset();
        if (!FSessionClosedByDesktop)
            portal::CloseSession(FBus, FSession, atExit);
        FSessionClosedByDesktop = false;
        FSession.clear();
        FBound.clear();
    }

    QDBusConnection FBus;
    QObject FContext;
    QTimer FSync;
    std::unique_ptr<portal::ShortcutWatch> FWatch;
    std::unique_ptr<portal::SessionWatch> FClosedWatch;
    QPointer<portal::Request> FRequest;
    QString FSession;
    bool FSessionClosedByDesktop = false;
    std::set<QString> FBound;
    std::map<int, uint32_t> FKeys;
    bool FChecked = false;
    bool FNoticeGiven = false;
    std::unique_ptr<FocusKeys> FFocus;
    int FGeneration = 0;
};

}  // namespace

std::unique_ptr<HotKeys> CreatePortalHotKeys() { return std::make_unique<PortalHotKeys>(); }

}  // namespace platform
