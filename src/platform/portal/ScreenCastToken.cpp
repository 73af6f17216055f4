#include "ScreenCastToken.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A token is a few dozen characters; anything larger is not one of ours.
constexpr qint64 MaxTokenFileSize = 1024;
const char TokenName[] = "screencast-token";

// One descriptor, closed when it goes.
class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    TFd(TFd &&other) noexcept : FFd(other.FFd) { other.FFd = -1; }
    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    // Hands the descriptor over, for a close whose result counts.
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

// The state folder "glimra", opened without following a link, checked to be
// the user's own and made private; or why it cannot be used.
struct TFolder {
    TFd fd;
    bool missing = false;
    QString problem;  // set when the folder exists but must not be used
};

QString FolderPath()
{
    const QString path = ScreenCastTokenPath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString Unusable(const QString &folder, const QString &why)
{
    return QStringLiteral("The folder %1 %2: the answer to the screen-sharing question is not "
                          "kept, and the desktop asks at every Go.")
        .arg(QDir::toNativeSeparators(folder), why);
}

TFolder OpenFolder(bool create)
{
    TFolder result;
    const QString folder = FolderPath();
    if (folder.isEmpty()) {
        result.missing = true;
        return result;
    }
    const QByteArray path = QFile::encodeName(folder);
    if (create) {
        // The folders above are the user's own business (links allowed);
        // only "glimra" itself is made here, private from the start.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return {TFd(), false, Unusable(folder, QStringLiteral("cannot be made"))};
    }
    TFd fd(open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT) {
            result.missing = true;
            return result;
        }
        if (errno == ELOOP || errno == ENOTDIR)
            return {TFd(), false,
                    Unusable(folder, QStringLiteral("is not a folder but a link "
                                                    "or a file"))};
        return {TFd(), false, Unusable(folder, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0)
        return {TFd(), false, Unusable(folder, QString::fromLocal8Bit(std::strerror(errno)))};
    if (info.st_uid != geteuid())
        return {TFd(), false, Unusable(folder, QStringLiteral("belongs to another user"))};
    if ((info.st_mode & 077) != 0 &&
        (fchmod(fd.Get(), 0700) != 0 || fstat(fd.Get(), &info) != 0 || (info.st_mode & 077) != 0))
        return {TFd(), false, Unusable(folder, QStringLiteral("cannot be made private"))};
    return {std::move(fd), false, {}};
}

// Whether the open file is one a token may be read from: a regular file of
// the user, not larger than a token file is.
bool TokenLike(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           info.st_size <= MaxTokenFileSize;
}

// Removes what is in the token's place, unless it is a folder.
void RemoveToken(int folder) { unlinkat(folder, TokenName, 0); }

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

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

QString ScreenCastTokenFolderProblem() { return OpenFolder(false).problem; }

QString LoadScreenCastToken()
{
    const TFolder folder = OpenFolder(false);
    if (!folder.fd.Valid())
        return {};
    // What is not a regular file is not opened at all: opening a FIFO would
    // also wake whoever waits at its other end.
    struct stat info {};
    if (fstatat(folder.fd.Get(), TokenName, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (!S_ISREG(info.st_mode)) {
        RemoveToken(folder.fd.Get());
        return {};
    }
    // It may have been swapped since: never through a link, never waiting for a writer (a FIFO),
    // never taking a terminal as the controlling one.
    TFd fd(openat(folder.fd.Get(), TokenName,
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        // Gone meanwhile, or a link (ELOOP), or unreadable.
        if (errno != ENOENT)
            RemoveToken(folder.fd.Get());
        return {};
    }
    QString token;
    if (TokenLike(fd.Get())) {
        char bytes[MaxTokenFileSize + 1];
        ssize_t size = 0;
        do
            size = read(fd.Get(), bytes, sizeof bytes);
        while (size < 0 && errno == EINTR);
        if (size > 0 && size <= MaxTokenFileSize)
            token = QString::fromLatin1(bytes, size).trimmed();
    }
    if (!PlausibleScreenCastToken(token)) {
        RemoveToken(folder.fd.Get());
        return {};
    }
    return token;
}

bool SaveScreenCastToken(const QString &token)
{
    if (!PlausibleScreenCastToken(token))
        return false;
    const TFolder folder = OpenFolder(true);
    if (!folder.fd.Valid())
        return false;
    // A new file of a name of its own, readable by the user only from its
    // first byte; renamed over the token's name, which replaces whatever is
    // there (a link included) and never writes through it.
    static std::atomic<unsigned> serial{0};
    const QByteArray temporary = QByteArray(TokenName) + ".new-" +
                                 QByteArray::number(qint64(getpid())) + '-' +
                                 QByteArray::number(serial++);
    TFd fd(openat(folder.fd.Get(), temporary.constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid())
        return false;
    const bool written = WriteAll(fd.Get(), token.toLatin1() + '\n') && fsync(fd.Get()) == 0 &&
                         close(fd.Release()) == 0;
    if (!written ||
        renameat(folder.fd.Get(), temporary.constData(), folder.fd.Get(), TokenName) != 0) {
        unlinkat(folder.fd.Get(), temporary.constData(), 0);
        return false;
    }
    return true;
}

void DropScreenCastToken()
{
    const TFolder folder = OpenFolder(false);
    if (folder.fd.Valid())
        RemoveToken(folder.fd.Get());
}

}  // namespace platform
