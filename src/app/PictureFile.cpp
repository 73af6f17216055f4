#include "PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// JPEG loses detail; a magnified picture is all sharp edges, so it keeps as
// much as the format allows short of its largest files.
constexpr int JpegQuality = 95;

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

}  // namespace

QString PictureFileName(bool captured, QPoint centre, int factor, const QString &colours)
{
    if (!captured)
        return QStringLiteral("glimra.png");
    const QString name = QString::asprintf("glimra-%dx%d-x%d", centre.x(), centre.y(), factor);
    return (colours.isEmpty() ? name : name + QLatin1Char('-') + colours) + QStringLiteral(".png");
}

QByteArray PictureFormat(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "jpg";
    if (suffix == QLatin1String("bmp"))
        return "bmp";
    return {};
}

QString PicturePath(const QString &path)
{
    return PictureFormat(path).isEmpty() ? path + QStringLiteral(".png") : path;
}

bool WriteFileWhole(const QString &path, const QByteArray &bytes, QString &error,
                    TWriteCall writeCall)
{
    if (!writeCall)
        writeCall = ::write;
    // A link the user keeps is followed to the file it names, as an editor
    // saving through it would.
    QString finalPath = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        finalPath = info.canonicalFilePath();
    const QByteArray target = QFile::encodeName(finalPath);
    const QFileInfo targetInfo(finalPath);
    if (targetInfo.exists() && !targetInfo.isFile()) {
        error = QStringLiteral("This is not a file.");
        return false;
    }

    // ".name.glimra-PID-N" beside the target: the same file system, so the
    // rename is atomic; hidden, so a file manager does not show it meanwhile.
    static std::atomic<unsigned> serial{0};
    const QByteArray temporary = QFile::encodeName(targetInfo.absolutePath() +
                                                   QStringLiteral("/.") + targetInfo.fileName()) +
                                 ".glimra-" + QByteArray::number(qint64(getpid())) + '-' +
                                 QByteArray::number(serial++);
    const int fd =
        open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = SystemError(errno);
        return false;
    }
    int failure = 0;
    struct stat old {};
    if (stat(target.constData(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0)
        failure = errno;
    for (qsizetype done = 0; failure == 0 && done < bytes.size();) {
        const ssize_t n = writeCall(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            failure = ENOSPC;  // a regular file takes no byte only when full
        else if (errno != EINTR)
            failure = errno;
    }
    // A file system may report a full disk only when the data reach it.
    if (failure == 0 && fsync(fd) != 0)
        failure = errno;
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(temporary.constData(), target.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        unlink(temporary.constData());
        error = SystemError(failure);
        return false;
    }
    return true;
}

bool SavePictureFile(const QImage &picture, const QString &path, QString &error,
                     TWriteCall writeCall)
{
    if (picture.isNull()) {
        error = QStringLiteral("There is no picture to save.");
        return false;
    }
    const QString finalPath = PicturePath(path);
    // The whole picture is encoded in memory first: the disk sees one write
    // of a complete file, and an encoding failure touches no file at all.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, PictureFormat(finalPath));
    if (writer.format() == "jpg")
        writer.setQuality(JpegQuality);
    if (!writer.write(picture)) {
        error = writer.errorString();
        return false;
    }
    return WriteFileWhole(finalPath, bytes, error, writeCall);
}
