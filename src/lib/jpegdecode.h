// JPEG decoding with libjpeg (interface 62), with no exit() on bad data.
#pragma once

#include <cstdint>
#include <stdexcept>

#include <QImage>

class QByteArray;

// Raised for data that libjpeg cannot decode; the message is libjpeg's.
class EJpegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a JPEG picture held in Data at its natural size with libjpeg's
// default settings. Greyscale and colour pictures give Format_RGB888 images.
// Every decoding error raises EJpegError, and so does every warning, since
// libjpeg warns about corrupt data it would patch with guesses. Pictures of
// more than 2^26 pixels are refused with EJpegError rather than allocated.
QImage DecodeJpeg(const QByteArray &Data);

class QIODevice;
class QPainter;

// The drawing step of DrawHiddenPicture: inflates Source from its start with
// LoadResourceToMemory, decodes the result and draws it at its natural size
// with its top left corner at (X, Y). Data that does not inflate raises
// EDecompressionError, inflated data that is no whole JPEG picture raises
// EJpegError; nothing is drawn then.
void DrawCompressedPicture(QPainter &Canvas, int32_t X, int32_t Y, QIODevice &Source);
