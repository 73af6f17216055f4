// Hot keys through org.freedesktop.portal.GlobalShortcuts: the registered
// keys are one set of shortcuts in one session, bound while any key is
// registered. The desktop shows them in its shortcut settings, where the
// user may change their keys.

#include "FocusKeys.h"
#include "HotKeys.h"
#include "Portal.h"
#include "PortalSession.h"
#include "PortalPlatform.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QPointer>
#include <QTimer>

#include <set>
#include <utility>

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
    uint32_t modifiers;
    const char *id;
    const char *description;
    const char *trigger;  // the freedesktop shortcut notation
};
constexpr TKeyName KeyNames[] = {
    {KeyEscape, NoModifier, "stop", "Stop tracking", "Escape"},
    {KeyF10, NoModifier, "set-reference", "Set the reference point at the pointer", "F10"},
    {KeyF11, NoModifier, "clear-reference", "Clear the reference point", "F11"},
    {KeyF11, ShiftModifier, "copy-colour", "Copy the colour under the pointer", "SHIFT+F11"},
    {KeyEqual, ControlModifier | AltModifier, "zoom-in", "Zoom in", "CTRL+ALT+equal"},
    {KeyMinus, ControlModifier | AltModifier, "zoom-out", "Zoom out", "CTRL+ALT+minus"},
};

TShortcut ShortcutOf(const KeyCombination &key)
{
    for (const TKeyName &k : KeyNames)
        if (k.keysym == key.keysym && k.modifiers == key.modifiers)
            return {QLatin1String(k.id),
                    {{QStringLiteral("description"), QLatin1String(k.description)},
                     {QStringLiteral("preferred_trigger"), QLatin1String(k.trigger)}}};
    // Other function keys: F1 to F35 follow each other; the modifiers in
    // the shortcut notation's names.
    QString name = key.keysym >= 0xFFBE && key.keysym <= 0xFFE0
                       ? QStringLiteral("F%1").arg(key.keysym - 0xFFBE + 1)
                       : QString();
    for (const auto &[flag, prefix] :
         {std::pair{uint32_t(SuperModifier), "LOGO+"}, std::pair{uint32_t(AltModifier), "ALT+"},
          std::pair{uint32_t(ControlModifier), "CTRL+"},
          std::pair{uint32_t(ShiftModifier), "SHIFT+"}})
        if (key.modifiers & flag)
            name.prepend(QLatin1String(prefix));
    return {QStringLiteral("key-%1-%2").arg(key.keysym, 0, 16).arg(key.modifiers),
            {{QStringLiteral("description"), QStringLiteral("Glimra key %1").arg(name)},
             {QStringLiteral("preferred_trigger"), name}}};
}

class PortalHotKeys final : public HotKeys {
public:
    PortalHotKeys() : FBus(portal::ConnectSessionBus()), FSession(FBus, ShortcutsInterface)
    {
        // The desktop closed the session: bound again at the next change of
        // the keys.
        FSession.OnClosed = [this] { CloseSession(false); };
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

    bool Register(int id, uint32_t keysym, uint32_t modifiers) override
    {
        if (FKeys.count(id))
            return false;
        FKeys[id] = {keysym, modifiers};
        if (FFocus)
            FFocus->Register(id, keysym, modifiers);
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
        for (const auto &[id, key] : FKeys)
            wanted.insert(ShortcutOf(key).id);
        if (wanted == FBound && (wanted.empty() || !FSession.Handle().isEmpty()))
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
        for (const auto &[id, key] : FKeys) {
            TShortcut s = ShortcutOf(key);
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
        // A refusal or error means no desktop-wide keys.
        const auto failed = [this](portal::PortalSession::Outcome) { FallBack(); };
        FSession.Create(
            options,
            [this, failed](const QVariantMap &) {
                FSession.Ask(
                    QStringLiteral("BindShortcuts"),
                    {QVariant::fromValue(Shortcuts()), portal::ParentWindow(), QVariantMap()},
                    [](const QVariantMap &) {}, failed);
            },
            failed);
    }

    // Keys while this program has the focus, said once.
    void FallBack()
    {
        CloseSession(false);
        FFocus = std::make_unique<FocusKeys>([this](int id) {
            if (OnHotKey)
                OnHotKey(id);
        });
        for (const auto &[id, key] : FKeys)
            FFocus->Register(id, key.keysym, key.modifiers);
        if (!FNoticeGiven && OnNotice) {
            FNoticeGiven = true;
            OnNotice(FocusOnlyNotice());
        }
    }

    // A key may be pressed as soon as the desktop has the session, before
    // its answer arrives here: activations of the session's known path count
    // from the start.
    void Activated(const QString &session, const QString &shortcut)
    {
        if (session.isEmpty() || session != FSession.Handle())
            return;
        std::vector<int> ids;
        for (const auto &[id, key] : FKeys)
            if (ShortcutOf(key).id == shortcut)
                ids.push_back(id);
        for (int id : ids)
            if (OnHotKey)
                OnHotKey(id);
    }

    void CloseSession(bool atExit)
    {
        ++FGeneration;
        FSession.Close(atExit);
        FBound.clear();
    }

    QDBusConnection FBus;
    QObject FContext;
    QTimer FSync;
    std::unique_ptr<portal::ShortcutWatch> FWatch;
    portal::PortalSession FSession;
    std::set<QString> FBound;
    std::map<int, KeyCombination> FKeys;
    bool FChecked = false;
    bool FNoticeGiven = false;
    std::unique_ptr<FocusKeys> FFocus;
    int FGeneration = 0;
};

}  // namespace

std::unique_ptr<HotKeys> CreatePortalHotKeys() { return std::make_unique<PortalHotKeys>(); }

}  // namespace platform
