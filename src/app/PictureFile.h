#pragma once
// A saved picture on disk: the format its name asks for, written whole or
// not at all.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "WholeFile.h"

// The format a picture file's name asks for, by its ending (any case):
// "png" for .png, "jpg" for .jpg and .jpeg, "bmp" for .bmp; empty for any
// other name.
QByteArray PictureFormat(const QString &path);

// The path a picture is saved at: `path` itself when its name asks for one
// of the formats above, otherwise `path` with ".png" added, so that no name
// says one format while the bytes are another.
QString PicturePath(const QString &path);

// Writes `picture` at its pixel size in the format `path` asks for (see
// PictureFormat; PNG when it asks for none, at PicturePath(path)) through
// WriteFileWhole (WholeFile.h), with its guarantees. On failure `error` says
// why.
bool SavePictureFile(const QImage &picture, const QString &path, TWriteError &error,
                     const TFileCalls &calls = SystemFileCalls());
