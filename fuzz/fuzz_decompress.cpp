// DecompressStream on arbitrary bytes, from memory and from a device read in
// pieces: both must give the same bytes and the same outcome, and the only
// error allowed is EDecompressionError.
#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>

#include "MyZLib.h"

namespace {

// A random-access device over bytes that is not a QBuffer, giving at most
// Piece bytes per read.
class TPieceDevice : public QIODevice {
public:
    TPieceDevice(const QByteArray &Data, qint64 Piece) : FData(Data), FPiece(Piece) {}
    qint64 size() const override { return FData.size(); }
    bool isSequential() const override { return false; }
    bool seek(qint64 Pos) override
    {
        if (!QIODevice::seek(Pos))
            return false;
        FAt = Pos;
        return true;
    }

protected:
    qint64 readData(char *Out, qint64 Max) override
    {
        const qint64 Count = std::min({Max, FPiece, FData.size() - FAt});
        if (Count <= 0)
            return 0;
        std::memcpy(Out, FData.constData() + FAt, static_cast<size_t>(Count));
        FAt += Count;
        return Count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &FData;
    qint64 FPiece;
    qint64 FAt = 0;
};

struct TOutcome {
    bool Failed = false;
    QByteArray Output;
    qint64 Position = 0;
};

TOutcome Run(QIODevice &Source)
{
    TOutcome Result;
    QBuffer Dest(&Result.Output);
    Dest.open(QIODevice::WriteOnly);
    try {
        DecompressStream(Source, Dest);
        Result.Position = Source.pos();
    } catch (const EDecompressionError &) {
        Result.Failed = true;
    }
    return Result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray Bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    QBuffer Memory;
    Memory.setData(Bytes);
    Memory.open(QIODevice::ReadOnly);
    const TOutcome InMemory = Run(Memory);

    // Piece sizes from 1 to 64 KiB, chosen by the data's length.
    TPieceDevice Device(Bytes, qint64(1) << (Size % 17));
    Device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const TOutcome InPieces = Run(Device);

    if (InMemory.Failed != InPieces.Failed)
        std::abort();
    if (!InMemory.Failed &&
        (InMemory.Output != InPieces.Output || InMemory.Position != InPieces.Position ||
         InMemory.Position > static_cast<qint64>(Size)))
        std::abort();
    return 0;
}
