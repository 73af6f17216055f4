#pragma once
// D-Bus structures of the desktop portal's screen-cast and shortcut
// interfaces, for Qt D-Bus: the fake portal sends them, the rig's own
// tests read and write them as a client does.

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace testsupport {

// (ii): a stream's position or size.
struct PortalPoint {
    int x = 0;
    int y = 0;
};

// (iiii): a monitor of the control interface, desktop device pixels.
struct PortalRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// (ua{sv}): one stream of a started screen cast.
struct PortalStream {
    uint nodeId = 0;
    QVariantMap properties;
};

// (sa{sv}): one shortcut as given to and returned from the shortcuts portal.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// (suv): the data a backend hands the frontend to restore a screen cast.
struct PortalRestoreData {
    QString vendor;
    uint version = 0;
    QDBusVariant data;
};

inline QDBusArgument &operator<<(QDBusArgument &a, const PortalPoint &p)
{
    a.beginStructure();
    a << p.x << p.y;
    a.endStructure();
    return a;
}
inline const QDBusArgument &operator>>(const QDBusArgument &a, PortalPoint &p)
{
    a.beginStructure();
    a >> p.x >> p.y;
    a.endStructure();
    return a;
}
inline QDBusArgument &operator<<(QDBusArgument &a, const PortalRect &r)
{
    a.beginStructure();
    a << r.x << r.y << r.width << r.height;
    a.endStructure();
    return a;
}
inline const QDBusArgument &operator>>(const QDBusArgument &a, PortalRect &r)
{
    a.beginStructure();
    a >> r.x >> r.y >> r.width >> r.height;
    a.endStructure();
    return a;
}
inline QDBusArgument &operator<<(QDBusArgument &a, const PortalStream &s)
{
    a.beginStructure();
    a << s.nodeId << s.properties;
    a.endStructure();
    return a;
}
inline const QDBusArgument &operator>>(const QDBusArgument &a, PortalStream &s)
{
    a.beginStructure();
    a >> s.nodeId >> s.properties;
    a.endStructure();
    return a;
}
inline QDBusArgument &operator<<(QDBusArgument &a, const PortalShortcut &s)
{
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}
inline const QDBusArgument &operator>>(const QDBusArgument &a, PortalShortcut &s)
{
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}
inline QDBusArgument &operator<<(QDBusArgument &a, const PortalRestoreData &d)
{
    a.beginStructure();
    a << d.vendor << d.version << d.data;
    a.endStructure();
    return a;
}
inline const QDBusArgument &operator>>(const QDBusArgument &a, PortalRestoreData &d)
{
    a.beginStructure();
    a >> d.vendor >> d.version >> d.data;
    a.endStructure();
    return a;
}

}  // namespace testsupport

Q_DECLARE_METATYPE(testsupport::PortalPoint)
Q_DECLARE_METATYPE(testsupport::PortalRect)
Q_DECLARE_METATYPE(testsupport::PortalStream)
Q_DECLARE_METATYPE(testsupport::PortalShortcut)
Q_DECLARE_METATYPE(testsupport::PortalRestoreData)

namespace testsupport {

// Makes the structures above known to Qt D-Bus; call once before use.
inline void RegisterPortalTypes()
{
    qDBusRegisterMetaType<PortalPoint>();
    qDBusRegisterMetaType<PortalRect>();
    qDBusRegisterMetaType<QList<PortalRect>>();
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    qDBusRegisterMetaType<PortalRestoreData>();
}

}  // namespace testsupport
