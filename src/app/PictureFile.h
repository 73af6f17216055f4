#pragma once
// A saved picture on disk: the format its name asks for, written whole or
// not at all.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include "WholeFile.h"

// The name a saved picture is offered under: "glimra-X"x"Y-xF.png" with the
// pointer position the picture is centred on and the factor, for instance
// "glimra-900x476-x8.png", and the word of the colours it was shown in
// after a dash where there is one ("glimra-900x476-x8-deuteranopia.png");
// "glimra.png" for a picture never captured.
QString PictureFileName(bool captured, QPoint centre, int factor, const QString &colours = {});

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
