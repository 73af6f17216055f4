// Writing a file whole or not at all.

#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int SystemOpen(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// Tries for a temporary name no other file has; 2^48 names make a second
// try already unlikely.
constexpr int TemporaryTries = 16;

// The longest name a file in `folder` may have, in bytes.
long NameLimit(const QString &folder)
{
    const long limit = pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// `code` as the error, false as the result.
bool Fail(TWriteError &error, int code, const QString &path)
{
    error = {code, WriteErrorText(code, path)};
    return false;
}

}  // namespace

const TFileCalls &SystemFileCalls()
{
    static const TFileCalls calls{SystemOpen, ::write,  ::fchmod, ::fsync,
                                  ::close,    ::rename, ::unlink};
    return calls;
}

QString WriteErrorText(int code, const QString &path)
{
    if (code == ENAMETOOLONG) {
        const QFileInfo info(path);
        const qsizetype bytes = QFile::encodeName(info.fileName()).size();
        const long limit = NameLimit(info.absolutePath());
        if (bytes > limit)
            return QStringLiteral("The name is too long: it has %1 bytes, and a file's name may "
                                  "have at most %2.")
                .arg(bytes)
                .arg(limit);
    }
    return QString::fromLocal8Bit(std::strerror(code));
}

bool WriteFileWhole(const QString &path, const QByteArray &bytes, TWriteError &error,
                    const TFileCalls &calls)
{
    error = {};
    // A link the user keeps is followed to the file it names, as an editor
    // saving through it would.
    QString finalPath = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        finalPath = info.canonicalFilePath();
    const QFileInfo targetInfo(finalPath);
    const QString folder = targetInfo.absolutePath();
    const QByteArray target = QFile::encodeName(finalPath);
    // Nothing that is not a file is replaced, nor looked into: a pipe's
    // open waits for its other end.
    if (targetInfo.exists() && !targetInfo.isFile()) {
        error = {targetInfo.isDir() ? EISDIR : EEXIST, QStringLiteral("This is not a file.")};
        return false;
    }
    if (QFile::encodeName(targetInfo.fileName()).size() > NameLimit(folder))
        return Fail(error, ENAMETOOLONG, finalPath);

    // Beside the target, so that the rename stays on one file system and is
    // atomic; hidden, so that a file manager does not show it meanwhile; of
    // a length of its own, so that any name the folder takes has one.
    QByteArray temporary;
    int fd = -1;
    for (int i = 0; fd < 0 && i < TemporaryTries; ++i) {
        temporary = QFile::encodeName(folder) + "/.glimra-" +
                    QByteArray::number(QRandomGenerator::global()->generate64() >> 16, 16);
        fd = calls.open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Fail(error, errno, finalPath);

    int failure = 0;
    struct stat old {};
    if (stat(target.constData(), &old) == 0 && calls.fchmod(fd, old.st_mode & 07777) != 0)
        failure = errno;
    for (qsizetype done = 0; failure == 0 && done < bytes.size();) {
        const ssize_t n = calls.write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            failure = ENOSPC;  // a regular file takes no byte only when full
        else if (errno != EINTR)
            failure = errno;
    }
    // A file system may report a full disk or a failing one only when the
    // data reach it, and a network one only at the close.
    if (failure == 0 && calls.fsync(fd) != 0)
        failure = errno;
    if (calls.close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && calls.rename(temporary.constData(), target.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        calls.unlink(temporary.constData());
        return Fail(error, failure, finalPath);
    }

    // The rename is on the disk only once the folder is. A folder that may
    // be written to but not read cannot be opened to flush it; a file
    // system that cannot flush folders says EINVAL.
    const int dir =
        calls.open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        if (calls.fsync(dir) != 0 && errno != EINVAL)
            failure = errno;
        calls.close(dir);
    }
    if (failure != 0)
        return Fail(error, failure, finalPath);
    return true;
}
