// Devices and data makers shared by the library's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <zlib.h>

// Compresses Data with zlib's deflate. WindowBits 15 gives a zlib stream, 31 a
// gzip stream, -15 raw deflate data. GzipName, when given, goes into the gzip
// header.
inline QByteArray Deflate(const QByteArray &Data, int WindowBits, int Level = 6,
                          const char *GzipName = nullptr)
{
    z_stream S{};
    if (deflateInit2(&S, Level, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    gz_header Header{};
    if (GzipName != nullptr) {
        Header.name = reinterpret_cast<Bytef *>(const_cast<char *>(GzipName));
        Header.os = 3;
        deflateSetHeader(&S, &Header);
    }
    QByteArray Out(static_cast<qsizetype>(deflateBound(&S, Data.size()) + 64), '\0');
    S.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data.constData()));
    S.avail_in = static_cast<uInt>(Data.size());
    S.next_out = reinterpret_cast<Bytef *>(Out.data());
    S.avail_out = static_cast<uInt>(Out.size());
    const int Result = deflate(&S, Z_FINISH);
    Out.truncate(static_cast<qsizetype>(S.total_out));
    deflateEnd(&S);
    if (Result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return Out;
}

// Bytes from hex text such as "01 00 00 ff ff".
inline QByteArray FromHex(const char *Hex)
{
    return QByteArray::fromHex(QByteArray(Hex).replace(' ', ""));
}

// Seeded bytes; Alphabet limits the values so that the data compresses
// (a small alphabet) or hardly at all (256).
inline QByteArray SeededBytes(qsizetype Size, uint32_t Seed, int Alphabet = 256)
{
    std::mt19937 Random(Seed);
    QByteArray Data(Size, '\0');
    for (char &C : Data)
        C = static_cast<char>(Random() % static_cast<uint32_t>(Alphabet));
    return Data;
}

// A random-access device over a byte array that is not a QBuffer, so it is
// read in pieces. It hands out at most MaxPiece bytes per read call, counts
// the calls that delivered data and records the largest read asked for.
class TPieceDevice : public QIODevice {
public:
    explicit TPieceDevice(QByteArray Data, qint64 MaxPiece = 1 << 30)
        : FData(std::move(Data)), FMaxPiece(MaxPiece)
    {}
    qint64 size() const override { return FData.size(); }
    bool isSequential() const override { return false; }
    bool seek(qint64 Pos) override
    {
        if (!QIODevice::seek(Pos))
            return false;
        FDevicePos = Pos;
        return true;
    }
    int DataReads() const { return FDataReads; }
    qint64 LargestRead() const { return FLargestRead; }

protected:
    // Where readData reads next; with QIODevice's read buffer this runs ahead
    // of pos().
    qint64 FDevicePos = 0;

    qint64 readData(char *Out, qint64 Max) override
    {
        FLargestRead = std::max(FLargestRead, Max);
        const qint64 Count =
            std::min({Max, FMaxPiece, static_cast<qint64>(FData.size()) - FDevicePos});
        if (Count <= 0)
            return 0;
        std::copy_n(FData.constData() + FDevicePos, Count, Out);
        FDevicePos += Count;
        ++FDataReads;
        return Count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FMaxPiece;
    int FDataReads = 0;
    qint64 FLargestRead = 0;
};

// A write-only device that accepts at most Capacity bytes in all and reports
// a short write (or -1 when FailHard) beyond that. It records the largest
// single write.
class TLimitedWriter : public QIODevice {
public:
    explicit TLimitedWriter(qint64 Capacity, bool FailHard = false)
        : FCapacity(Capacity), FFailHard(FailHard)
    {}
    const QByteArray &Written() const { return FWritten; }
    qint64 LargestWrite() const { return FLargest; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *Data, qint64 Count) override
    {
        FLargest = std::max(FLargest, Count);
        const qint64 Room = FCapacity - FWritten.size();
        if (Count > Room && FFailHard)
            return -1;
        const qint64 Taken = std::min(Count, Room);
        FWritten.append(Data, static_cast<qsizetype>(Taken));
        return Taken;
    }

private:
    QByteArray FWritten;
    qint64 FCapacity;
    bool FFailHard;
    qint64 FLargest = 0;
};

// A reader whose read calls throw once ThrowAfter bytes have been handed out.
class TThrowingReader : public TPieceDevice {
public:
    TThrowingReader(QByteArray Data, qint64 ThrowAfter)
        : TPieceDevice(std::move(Data)), FThrowAfter(ThrowAfter)
    {}

protected:
    qint64 readData(char *Out, qint64 Max) override
    {
        if (FDevicePos >= FThrowAfter)
            throw std::runtime_error("device failure");
        return TPieceDevice::readData(Out, std::min(Max, FThrowAfter - FDevicePos));
    }

private:
    qint64 FThrowAfter;
};
