#pragma once
// A saved picture on disk: the format its name asks for, and a write that
// either leaves the whole file or nothing at all.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <sys/types.h>

// The name a saved picture is offered under: "glimra-X"x"Y-xF.png" with the
// pointer position the picture is centred on and the factor, for instance
// "glimra-900x476-x8.png", and the word of the colours it was shown in
// after a dash where there is one ("glimra-900x476-x8-deuteranopia.png");
// "glimra.png" for a picture never captured.
QString PictureFileName(bool captured, QPoint centre, int factor, const QString &colours = {});

// The system's write(2), or a stand-in that fails as a full disk does.
using TWriteCall = ssize_t (*)(int fd, const void *data, size_t size);

// The format a picture file's name asks for, by its ending (any case):
// "png" for .png, "jpg" for .jpg and .jpeg, "bmp" for .bmp; empty for any
// other name.
QByteArray PictureFormat(const QString &path);

// The path a picture is saved at: `path` itself when its name asks for one
// of the formats above, otherwise `path` with ".png" added, so that no name
// says one format while the bytes are another.
QString PicturePath(const QString &path);

// Replaces the file at `path` (a link's target, when `path` is a link) with
// `bytes`: they are written to a new file in the same folder, flushed to the
// disk, and that file is renamed over `path` only when all of it is there.
// On failure nothing is left behind (no temporary file, no empty or partial
// file), a file that was at `path` is untouched, and `error` says why.
// A new file gets the usual permissions (0666 less the umask), a replaced
// one keeps its own.
bool WriteFileWhole(const QString &path, const QByteArray &bytes, QString &error,
                    TWriteCall writeCall = nullptr);

// Writes `picture` at its pixel size in the format `path` asks for (see
// PictureFormat; PNG when it asks for none, at PicturePath(path)) through
// WriteFileWhole. On failure `error` says why.
bool SavePictureFile(const QImage &picture, const QString &path, QString &error,
                     TWriteCall writeCall = nullptr);
