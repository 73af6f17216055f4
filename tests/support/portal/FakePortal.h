#pragma once
// The fake desktop-portal backend: the screen-cast and shortcut backend
// interfaces the real portal frontend routes a client's calls to, with their
// Request and Session objects, and a control interface through which a test
// plays the user and the desktop (consent, pointer, shortcuts, the end of a
// sharing) and reads what the client did.

#include "PipeWireSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace fakeportal {

inline constexpr char BusName[] = "org.freedesktop.impl.portal.desktop.glimratest";
inline constexpr char DesktopPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char ControlPath[] = "/org/quon/GlimraTest";
inline constexpr char ControlInterface[] = "org.quon.GlimraTest";

class FakePortal : public QDBusVirtualObject {
    Q_OBJECT
public:
    FakePortal(QDBusConnection connection, PipeWireSource &source);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    // Whether the streams carry the pointer; the cursor modes follow.
    void SetCursorMetadata(bool on);

private:
    struct ScreenCastSession {
        bool started = false;
        unsigned persistMode = 0;
        bool restored = false;
    };
    struct ShortcutSession {
        QStringList ids;
        QMap<QString, QString> descriptions;
    };
    struct HeldRequest {
        QDBusMessage call;
        QString session;
    };

    bool HandleDesktop(const QDBusMessage &m);
    bool HandleRequest(const QDBusMessage &m);
    bool HandleSession(const QDBusMessage &m);
    bool HandleControl(const QDBusMessage &m);
    bool HandleProperties(const QDBusMessage &m, const QMap<QString, QVariantMap> &properties);

    // Keeps the call `method` ("Interface.Method") unanswered when it is the
    // one the test asked to hold; true then.
    bool Hold(const char *method, const QDBusMessage &m, const QString &session);
    void ScreenCastCreateSession(const QDBusMessage &m);
    void ScreenCastSelectSources(const QDBusMessage &m);
    void ScreenCastStart(const QDBusMessage &m);
    void ShortcutsCreateSession(const QDBusMessage &m);
    void ShortcutsBind(const QDBusMessage &m);
    void ShortcutsList(const QDBusMessage &m);
    // Answers Start: streams on success, or the response code alone.
    void AnswerStart(const QDBusMessage &call, const QString &session);

    void Respond(const QDBusMessage &call, uint response, const QVariantMap &results = {});
    void Fail(const QDBusMessage &call, const QString &text);
    void CloseScreenCast(const QString &session, bool emitClosed);
    void SetShortcuts(ShortcutSession &s, const QVariant &list);
    QVariant ShortcutList(const ShortcutSession &s) const;
    QMap<QString, QVariantMap> DesktopProperties() const;

    QDBusConnection FBus;
    PipeWireSource &FSource;

    std::vector<Monitor> FMonitors{{0, 0, 640, 480}};
    StreamSettings FSettings;
    QString FConsent = "grant";
    QMap<QString, ScreenCastSession> FScreenCasts;
    QMap<QString, ShortcutSession> FShortcuts;
    QMap<QString, HeldRequest> FHeld;
    uint FStartCalls = 0;
    uint FCreateCalls = 0;     // ScreenCast.CreateSession
    QString FHold;             // the method whose calls are held
    bool FFailSelect = false;  // SelectSources answered with a D-Bus error
    QString FParentWindow;     // of the last Start
    uint FDialogs = 0;
    bool FRestoreDataSeen = false;
    QStringList FLastShortcutIds;
    QString FShortcutSessionToken;
};

}  // namespace fakeportal
