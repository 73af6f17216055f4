// JPEG decoding with libjpeg (interface 62), with no exit() on bad data.
#pragma once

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
// Every decoding error raises EJpegError; warnings are ignored. Pictures of
// more than 2^26 pixels are refused with EJpegError rather than allocated.
QImage DecodeJpeg(const QByteArray &Data);
