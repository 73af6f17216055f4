#include "ScreenCastToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

// A token is a few dozen characters; anything larger is not one of ours.
constexpr qint64 MaxTokenFileSize = 1024;

}  // namespace

QString ScreenCastTokenPath()
{
    // XDG_STATE_HOME counts only as an absolute path; a relative one is
    // ignored, as for every XDG base directory variable.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            return {};
        state = home + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/glimra/screencast-token");
}

bool PlausibleScreenCastToken(const QString &token)
{
    if (token.isEmpty() || token.size() > 512)
        return false;
    for (QChar c : token)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return false;
    return true;
}

QString LoadScreenCastToken()
{
    const QString path = ScreenCastTokenPath();
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.exists())
        return {};
    QString token;
    if (file.open(QIODevice::ReadOnly) && file.size() <= MaxTokenFileSize)
        token = QString::fromLatin1(file.read(MaxTokenFileSize)).trimmed();
    file.close();
    if (!PlausibleScreenCastToken(token)) {
        QFile::remove(path);
        return {};
    }
    return token;
}

bool SaveScreenCastToken(const QString &token)
{
    const QString path = ScreenCastTokenPath();
    if (path.isEmpty() || !PlausibleScreenCastToken(token))
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Before the first byte: the file is never readable by others.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    file.write(token.toLatin1() + '\n');
    return file.commit();
}

void DropScreenCastToken()
{
    const QString path = ScreenCastTokenPath();
    if (!path.isEmpty())
        QFile::remove(path);
}

}  // namespace platform
