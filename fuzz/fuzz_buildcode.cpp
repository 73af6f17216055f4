// GetBuildCode on an arbitrary file: twelve or more digits, never an error.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "quonbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static const int Fd = memfd_create("buildcode", 0);
    if (Fd < 0 || ftruncate(Fd, 0) != 0 || pwrite(Fd, Data, Size, 0) != static_cast<ssize_t>(Size))
        std::abort();
    const QString Code = GetBuildCode(QStringLiteral("/proc/self/fd/%1").arg(Fd));
    if (Code.size() < 12)
        std::abort();
    for (QChar C : Code)
        if (!C.isDigit())
            std::abort();
    return 0;
}
