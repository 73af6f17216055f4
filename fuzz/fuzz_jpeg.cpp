// DecodeJpeg on arbitrary bytes: a picture or EJpegError, nothing else.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "jpegdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray Bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    // Only EJpegError is caught, so another exception type ends the run as a crash; a null picture
    // or one not in RGB888 aborts it too.
    try {
        const QImage Image = DecodeJpeg(Bytes);
        if (Image.isNull() || Image.format() != QImage::Format_RGB888)
            std::abort();
    } catch (const EJpegError &) {
    }
    return 0;
}
