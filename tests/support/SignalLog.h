#pragma once
// Keeps every D-Bus signal it is connected to, for tests that watch a bus.

#include <QDBusMessage>
#include <QList>
#include <QObject>

class SignalLog : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public slots:
    void Catch(const QDBusMessage &m) { messages.append(m); }
};
