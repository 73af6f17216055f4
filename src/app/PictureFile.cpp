#include "PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace {

// JPEG loses detail; a magnified picture is all sharp edges, so it keeps as
// much as the format allows short of its largest files.
constexpr int JpegQuality = 95;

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

bool SavePictureFile(const QImage &picture, const QString &path, TWriteError &error,
                     const TFileCalls &calls)
{
    if (picture.isNull()) {
        error = {0, QStringLiteral("There is no picture to save.")};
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
        error = {0, writer.errorString()};
        return false;
    }
    return WriteFileWhole(finalPath, bytes, error, calls);
}
