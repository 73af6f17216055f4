#pragma once
// The desktop's own folders in a temporary folder for a test's life: the XDG
// configuration and data folders, and PATH, as the test sets them; the
// system's MIME database stays in sight, its applications do not.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace testsupport {

class TDesktopFolders {
public:
    TDesktopFolders()
    {
        QDir().mkpath(Path("mime-only"));
        for (const char *Name :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"})
            FSaved.emplace_back(Name, qgetenv(Name));
        qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", Path("etc-xdg").toLocal8Bit());
        qputenv("XDG_DATA_HOME", Path("data").toLocal8Bit());
        QFile::link(QStringLiteral("/usr/share/mime"), Path("mime-only/mime"));
        qputenv("XDG_DATA_DIRS", (Path("share") + ":" + Path("mime-only")).toLocal8Bit());
        qputenv("PATH", Path("bin").toLocal8Bit());
    }
    ~TDesktopFolders()
    {
        for (const auto &[Name, Value] : FSaved)
            qputenv(Name, Value);
    }
    TDesktopFolders(const TDesktopFolders &) = delete;
    TDesktopFolders &operator=(const TDesktopFolders &) = delete;

    QString Path(const QString &Relative) const { return FDir.filePath(Relative); }
    // Writes `Text` at `Relative` with `Permissions`; false on any failure.
    bool Write(const QString &Relative, const QByteArray &Text,
               QFile::Permissions Permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        if (!QDir().mkpath(QFileInfo(Path(Relative)).path()))
            return false;
        QFile File(Path(Relative));
        if (!File.open(QIODevice::WriteOnly) || File.write(Text) != Text.size())
            return false;
        File.close();
        return File.setPermissions(Permissions);
    }

private:
    QTemporaryDir FDir;
    std::vector<std::pair<const char *, QByteArray>> FSaved;
};

}  // namespace testsupport
