#include "MyZLib.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryFile>

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>

#include "TestDevices.h"
#include "quonbase.h"

namespace {

// The payload every header test inflates: compressible, several deflate
// blocks, over the 32 KiB window so that the output arrives in several writes.
QByteArray Payload()
{
    static const QByteArray Data = SeededBytes(100000, 7, 16);
    return Data;
}

enum class TWrap { Zlib, Gzip, GzipNamed, Raw };

// A stream of the payload with the given wrapper, and where its deflate data
// ends (the first byte of the check value or trailer, or the end).
struct TWrapped {
    QByteArray Bytes;
    qsizetype DeflateEnd;
};

TWrapped Wrap(TWrap Kind, const QByteArray &Data)
{
    switch (Kind) {
    case TWrap::Zlib: {
        const QByteArray S = Deflate(Data, 15);
        return {S, S.size() - 4};
    }
    case TWrap::Gzip: {
        const QByteArray S = Deflate(Data, 31);
        return {S, S.size() - 8};
    }
    case TWrap::GzipNamed: {
        const QByteArray S = Deflate(Data, 31, 6, "picture.jpg");
        return {S, S.size() - 8};
    }
    case TWrap::Raw:
    default: {
        const QByteArray S = Deflate(Data, -15);
        return {S, S.size()};
    }
    }
}

enum class TSource { Memory, Pieces, OneByte, Buffered, File };

struct THeaderCase {
    const char *Name;
    TWrap Wrapper;
    TSource Source;
};
void PrintTo(const THeaderCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Runs DecompressStream on Bytes from the given kind of source and returns
// the inflated bytes and the source's position afterwards.
std::pair<QByteArray, qint64> InflateFrom(TSource Kind, const QByteArray &Bytes)
{
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    switch (Kind) {
    case TSource::Memory: {
        QBuffer In;
        In.setData(Bytes);
        In.open(QIODevice::ReadOnly);
        DecompressStream(In, Out);
        return {Out.data(), In.pos()};
    }
    case TSource::File: {
        QTemporaryFile In;
        EXPECT_TRUE(In.open());
        In.write(Bytes);
        In.seek(0);
        DecompressStream(In, Out);
        return {Out.data(), In.pos()};
    }
    default: {
        TPieceDevice In(Bytes, Kind == TSource::OneByte ? 1 : 1 << 30);
        In.open(Kind == TSource::Buffered ? QIODevice::ReadOnly
                                          : QIODevice::ReadOnly | QIODevice::Unbuffered);
        DecompressStream(In, Out);
        return {Out.data(), In.pos()};
    }
    }
}

class HeaderKinds : public testing::TestWithParam<THeaderCase> {};

// Every wrapper, from every kind of source, inflates to the same bytes and
// leaves the source on the first byte after the deflate data, even with
// further bytes behind the stream.
TEST_P(HeaderKinds, InflatesAndStopsBehindDeflateData)
{
    const THeaderCase &Case = GetParam();
    const TWrapped Stream = Wrap(Case.Wrapper, Payload());
    const QByteArray Trailing("trailing bytes");
    const auto [Inflated, Position] = InflateFrom(Case.Source, Stream.Bytes + Trailing);
    EXPECT_EQ(Inflated, Payload());
    EXPECT_EQ(Position, Stream.DeflateEnd);
}

INSTANTIATE_TEST_SUITE_P(
    MyZLib, HeaderKinds,
    testing::Values(THeaderCase{"ZlibMemory", TWrap::Zlib, TSource::Memory},
                    THeaderCase{"GzipMemory", TWrap::Gzip, TSource::Memory},
                    THeaderCase{"GzipNamedMemory", TWrap::GzipNamed, TSource::Memory},
                    THeaderCase{"RawMemory", TWrap::Raw, TSource::Memory},
                    THeaderCase{"ZlibPieces", TWrap::Zlib, TSource::Pieces},
                    THeaderCase{"GzipPieces", TWrap::Gzip, TSource::Pieces},
                    THeaderCase{"RawPieces", TWrap::Raw, TSource::Pieces},
                    THeaderCase{"ZlibOneByte", TWrap::Zlib, TSource::OneByte},
                    THeaderCase{"GzipNamedOneByte", TWrap::GzipNamed, TSource::OneByte},
                    THeaderCase{"RawOneByte", TWrap::Raw, TSource::OneByte},
                    THeaderCase{"ZlibBuffered", TWrap::Zlib, TSource::Buffered},
                    THeaderCase{"GzipFile", TWrap::Gzip, TSource::File},
                    THeaderCase{"RawFile", TWrap::Raw, TSource::File}),
    [](const testing::TestParamInfo<THeaderCase> &Info) { return std::string(Info.param.Name); });

// The check value and the trailer are never verified.
TEST(DecompressStream, WrongCheckValueOrTrailerStillInflates)
{
    for (TWrap Kind : {TWrap::Zlib, TWrap::Gzip}) {
        SCOPED_TRACE(static_cast<int>(Kind));
        TWrapped Stream = Wrap(Kind, Payload());
        for (qsizetype I = Stream.DeflateEnd; I < Stream.Bytes.size(); ++I)
            Stream.Bytes[I] = static_cast<char>(~Stream.Bytes[I]);
        EXPECT_EQ(InflateFrom(TSource::Memory, Stream.Bytes).first, Payload());
        // Without any check value at all, too.
        EXPECT_EQ(InflateFrom(TSource::Memory, Stream.Bytes.left(Stream.DeflateEnd)).first,
                  Payload());
    }
}

// Output reaches the destination at its current position, in writes of at
// most the window size.
TEST(DecompressStream, WritesAtDestinationPositionInWindowSizedPieces)
{
    QBuffer In;
    In.setData(Deflate(Payload(), 15));
    In.open(QIODevice::ReadOnly);
    TLimitedWriter Out(1 << 30);
    Out.open(QIODevice::WriteOnly);
    DecompressStream(In, Out);
    EXPECT_EQ(Out.Written(), Payload());
    EXPECT_EQ(Out.LargestWrite(), 32768);

    QBuffer Earlier;
    Earlier.setData("0123456789");
    Earlier.open(QIODevice::ReadWrite);
    Earlier.seek(4);
    In.seek(0);
    DecompressStream(In, Earlier);
    EXPECT_EQ(Earlier.data(), QByteArray("0123") + Payload());
}

// A non-memory source longer than the 64 KiB input buffer is read in several
// pieces; a memory source is handed over in one piece and never read.
TEST(DecompressStream, ReadsOnlyNonMemorySourcesInPieces)
{
    const QByteArray Incompressible = SeededBytes(300000, 11);
    const QByteArray Stream = Deflate(Incompressible, 15);
    ASSERT_GT(Stream.size(), 4 * 65536);
    TPieceDevice In(Stream + "tail");
    In.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    DecompressStream(In, Out);
    EXPECT_EQ(Out.data(), Incompressible);
    EXPECT_EQ(In.pos(), Stream.size() - 4);
    // Pieces of the 64 KiB input buffer: 300 000 bytes take at least five.
    EXPECT_EQ(In.LargestRead(), 65536);
    EXPECT_GE(In.DataReads(), 5);

    // A buffer that counts how often its bytes are read through the device.
    class TCountingBuffer : public QBuffer {
    public:
        int Reads = 0;

    protected:
        qint64 readData(char *Data, qint64 MaxSize) override
        {
            ++Reads;
            return QBuffer::readData(Data, MaxSize);
        }
    };
    TCountingBuffer Memory;
    Memory.setData(Stream + "tail");
    Memory.open(QIODevice::ReadOnly);
    Memory.seek(0);
    qint64 Count = -1;
    const unsigned char *Bytes = DirectSourceBytes(Memory, Count);
    EXPECT_EQ(static_cast<const void *>(Bytes),
              static_cast<const void *>(Memory.data().constData()));
    EXPECT_EQ(Count, Stream.size() + 4);
    QBuffer FromMemory;
    FromMemory.open(QIODevice::WriteOnly);
    DecompressStream(Memory, FromMemory);
    EXPECT_EQ(FromMemory.data(), Incompressible);
    EXPECT_EQ(Memory.pos(), Stream.size() - 4);
    EXPECT_EQ(Memory.Reads, 0);
}

TEST(DirectSourceBytes, PointsAtUnreadBytesOfBuffersOnly)
{
    QBuffer Memory;
    Memory.setData("abcdefgh");
    Memory.open(QIODevice::ReadOnly);
    Memory.seek(3);
    qint64 Count = -1;
    const unsigned char *Bytes = DirectSourceBytes(Memory, Count);
    ASSERT_NE(Bytes, nullptr);
    EXPECT_EQ(Count, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(Bytes), 5), "defgh");

    TPieceDevice Other("abcdefgh");
    Other.open(QIODevice::ReadOnly);
    Count = -1;
    EXPECT_EQ(DirectSourceBytes(Other, Count), nullptr);
    EXPECT_EQ(Count, 0);

    QBuffer Closed;
    Closed.setData("abc");
    Count = -1;
    EXPECT_EQ(DirectSourceBytes(Closed, Count), nullptr);
    EXPECT_EQ(Count, 0);
}

// Feeds Input to DetectStreamHeader and reports the kind and how many bytes
// it consumed.
std::pair<int, qsizetype> Probe(const QByteArray &Input, gz_header *Header = nullptr)
{
    z_stream S{};
    S.next_in = reinterpret_cast<const Bytef *>(Input.constData());
    S.avail_in = static_cast<uInt>(Input.size());
    const int Kind = DetectStreamHeader(S, Header);
    EXPECT_EQ(S.avail_out, 0u);
    EXPECT_EQ(reinterpret_cast<const char *>(S.next_in) - Input.constData(),
              Input.size() - static_cast<qsizetype>(S.avail_in));
    return {Kind, Input.size() - static_cast<qsizetype>(S.avail_in)};
}

TEST(DetectStreamHeader, RecognisesAndConsumesHeaders)
{
    const QByteArray Data("some words, some words, some words");
    struct TCase {
        const char *Name;
        QByteArray Input;
        int Kind;
        qsizetype Consumed;
    };
    // A zlib header whose FDICT bit asks for a preset dictionary: 0x78 0xBB
    // is a valid header check (0x78BB % 31 == 0) with bit 5 of the flags set.
    const QByteArray DictHeader = FromHex("78 bb 12 34 56 78") + Deflate(Data, -15);
    const TCase Cases[] = {
        {"zlib", Deflate(Data, 15), HeaderZlib, 2},
        {"gzip", Deflate(Data, 31), HeaderGzip, 10},
        {"gzip with name", Deflate(Data, 31, 6, "x.jpg"), HeaderGzip, 16},
        {"raw", Deflate(Data, -15), HeaderNone, 0},
        {"preset dictionary", DictHeader, HeaderNone, 0},
        {"empty", QByteArray(), HeaderNone, 0},
        {"zlib header on raw data", FromHex("78 01") + Deflate(Data, -15), HeaderZlib, 2},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const auto [Kind, Consumed] = Probe(Case.Input);
        EXPECT_EQ(Kind, Case.Kind);
        EXPECT_EQ(Consumed, Case.Consumed);
    }
}

TEST(DetectStreamHeader, FillsGivenGzipHeaderRecord)
{
    char Name[32] = {};
    gz_header Header{};
    Header.name = reinterpret_cast<Bytef *>(Name);
    Header.name_max = sizeof Name;
    const auto [Kind, Consumed] = Probe(Deflate("abc", 31, 6, "hidden.jpg"), &Header);
    EXPECT_EQ(Kind, HeaderGzip);
    EXPECT_STREQ(Name, "hidden.jpg");
    EXPECT_EQ(Header.done, 1);
}

// Raw data that begins with a valid zlib header loses those two bytes; data
// whose header asks for a preset dictionary is taken as raw from byte one.
TEST(DecompressStream, ProbeDecidesWhereDeflateDataStarts)
{
    const QByteArray Data("The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(InflateFrom(TSource::Memory, FromHex("78 01") + Deflate(Data, -15)).first, Data);

    // Valid raw data: a stored block of one byte "A" whose first two bytes
    // (0x78: non-final stored block, LEN low byte 0x01) form a zlib header.
    // Taken for zlib, the rest is no valid deflate data.
    const QByteArray StoredA = FromHex("78 01 00 fe ff 41 03 00");
    EXPECT_THROW(InflateFrom(TSource::Memory, StoredA), EDecompressionError);

    // Valid raw data: a stored block of 187 bytes (LEN 0x00bb, NLEN 0xff44)
    // whose first two bytes form a zlib header with the dictionary flag. The
    // probe refuses it, so it inflates as raw data from its first byte.
    const QByteArray Stored(187, 's');
    const QByteArray DictLike = FromHex("78 bb 00 44 ff") + Stored + Deflate(Data, -15);
    EXPECT_EQ(InflateFrom(TSource::Memory, DictLike).first, Stored + Data);
}

struct TBadCase {
    const char *Name;
    const char *Hex;
};
void PrintTo(const TBadCase &Case, std::ostream *Out) { *Out << Case.Name; }

class CorruptData : public testing::TestWithParam<TBadCase> {};

// Damaged deflate data of every kind zlib reports ends in the one error,
// from memory and from a device read one byte at a time.
TEST_P(CorruptData, RaisesDecompressionError)
{
    const QByteArray Input = FromHex(GetParam().Hex);
    for (TSource Kind : {TSource::Memory, TSource::OneByte}) {
        SCOPED_TRACE(static_cast<int>(Kind));
        try {
            InflateFrom(Kind, Input);
            ADD_FAILURE() << "no error raised";
        } catch (const EDecompressionError &Error) {
            EXPECT_STREQ(Error.what(), "Decompression error");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MyZLib, CorruptData,
    testing::Values(
        TBadCase{"Empty", ""}, TBadCase{"InvalidBlockType", "06"},
        TBadCase{"StoredLengthsMismatch", "01 01 00 00 00"},
        TBadCase{"InvalidDistanceCode", "02 7e ff ff"},
        TBadCase{"InvalidCodeLengthsSet", "04 00 fe ff"},
        TBadCase{"InvalidBitLengthRepeat", "04 00 24 49 00"},
        TBadCase{"MissingEndOfBlock", "04 00 24 e9 ff 6d"},
        TBadCase{"InvalidLiteralLengthsSet", "04 80 49 92 24 49 92 24 71 ff ff 93 11 00"},
        TBadCase{"InvalidDistancesSet", "04 80 49 92 24 49 92 24 0f b4 ff ff c3 84"},
        TBadCase{"InvalidLiteralLengthCode", "04 c0 81 08 00 00 00 00 20 7f eb 0b 00 00"},
        TBadCase{"DistanceTooFarBack", "4b 47 13 06 00"},
        TBadCase{"NonFinalBlockThenEnd", "0c 00 01 02"},
        TBadCase{"GzipHeaderOnly", "1f 8b 08 00 00 00 00 00 00 03"},
        TBadCase{"ZlibHeaderOnly", "78 9c"}),
    [](const testing::TestParamInfo<TBadCase> &Info) { return std::string(Info.param.Name); });

// Every prefix that cuts into the deflate data fails; every prefix that
// holds all of it succeeds, with or without its check value.
TEST(DecompressStream, TruncatedAtEveryLength)
{
    const QByteArray Data = SeededBytes(3000, 3, 8);
    for (TWrap Kind : {TWrap::Zlib, TWrap::Gzip, TWrap::Raw}) {
        const TWrapped Stream = Wrap(Kind, Data);
        for (qsizetype Length = 0; Length <= Stream.Bytes.size(); ++Length) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << static_cast<int>(Kind) << " length " << Length);
            const QByteArray Prefix = Stream.Bytes.left(Length);
            if (Length < Stream.DeflateEnd) {
                EXPECT_THROW(InflateFrom(TSource::Memory, Prefix), EDecompressionError);
            } else {
                EXPECT_EQ(InflateFrom(TSource::Memory, Prefix).first, Data);
            }
        }
    }
}

// What zlib's own inflate makes of raw deflate data: the output when the data
// ends with its final block, nothing otherwise.
std::optional<QByteArray> ReferenceRawInflate(const QByteArray &Deflated)
{
    z_stream Strm{};
    if (inflateInit2(&Strm, -15) != Z_OK)
        return std::nullopt;
    QByteArray Out(1 << 20, '\0');
    Strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Deflated.constData()));
    Strm.avail_in = static_cast<uInt>(Deflated.size());
    Strm.next_out = reinterpret_cast<Bytef *>(Out.data());
    Strm.avail_out = static_cast<uInt>(Out.size());
    const int Result = inflate(&Strm, Z_FINISH);
    Out.resize(static_cast<qsizetype>(Strm.total_out));
    inflateEnd(&Strm);
    if (Result != Z_STREAM_END)
        return std::nullopt;
    return Out;
}

// Whether two bytes make a zlib header that inflate accepts: deflate method,
// a window of at most 32 KiB, the check bits, and no preset dictionary.
bool ZlibHeader(uint8_t Cmf, uint8_t Flg)
{
    return (Cmf & 0x0F) == 8 && (Cmf >> 4) <= 7 && (Cmf * 256 + Flg) % 31 == 0 && !(Flg & 0x20);
}

// Seeded single-byte damage anywhere in a zlib stream. Each damaged input
// gives exactly one of two outcomes, as zlib's own inflate judges the deflate
// data behind the header (the whole input when the header itself is no
// longer one): data that still ends with its final block inflates to what
// zlib makes of it, without an error; any other data raises the one error.
// The check value behind the deflate data is not read.
TEST(DecompressStream, DamagedBytesGiveOutputOrTheError)
{
    const QByteArray Stream = Deflate(SeededBytes(5000, 5, 20), 15);
    std::mt19937 Random(99);
    int Inflated = 0, Raised = 0;
    for (int Round = 0; Round < 400; ++Round) {
        QByteArray Damaged = Stream;
        const auto At = static_cast<qsizetype>(Random() % static_cast<uint32_t>(Damaged.size()));
        Damaged[At] = static_cast<char>(Damaged[At] ^ (1 + Random() % 255));
        SCOPED_TRACE(testing::Message() << "round " << Round << " byte " << At);
        const bool Wrapped = ZlibHeader(uint8_t(Damaged[0]), uint8_t(Damaged[1]));
        const std::optional<QByteArray> Expected =
            ReferenceRawInflate(Wrapped ? Damaged.mid(2) : Damaged);
        std::optional<QByteArray> Actual;
        try {
            Actual = InflateFrom(TSource::Memory, Damaged).first;
        } catch (const EDecompressionError &) {
        } catch (...) {
            ADD_FAILURE() << "an exception other than the decompression error";
        }
        if (Expected) {
            ++Inflated;
            ASSERT_TRUE(Actual.has_value()) << "raised, but zlib inflates it";
            EXPECT_EQ(*Actual, *Expected);
        } else {
            ++Raised;
            EXPECT_FALSE(Actual.has_value()) << "no error, but zlib refuses it";
        }
    }
    // The seed damages the header, the deflate data and the check value:
    // both outcomes occur.
    EXPECT_GT(Inflated, 0);
    EXPECT_GT(Raised, 0);
}

// A destination that takes fewer bytes than offered stops inflation with the
// error and keeps what it took.
TEST(DecompressStream, ShortOrFailedWriteRaises)
{
    const QByteArray Stream = Deflate(Payload(), 15);
    for (bool FailHard : {false, true}) {
        for (qint64 Capacity : {qint64(0), qint64(100), qint64(32768), qint64(50000)}) {
            SCOPED_TRACE(testing::Message() << "capacity " << Capacity << " hard " << FailHard);
            QBuffer In;
            In.setData(Stream);
            In.open(QIODevice::ReadOnly);
            TLimitedWriter Out(Capacity, FailHard);
            Out.open(QIODevice::WriteOnly);
            EXPECT_THROW(DecompressStream(In, Out), EDecompressionError);
            EXPECT_EQ(Out.Written(), Payload().left(Out.Written().size()));
            EXPECT_LE(Out.Written().size(), Capacity);
        }
    }
}

// An exception from the source device does not pass through zlib; it ends
// inflation with the library's error.
TEST(DecompressStream, ThrowingSourceEndsInTheError)
{
    const QByteArray Stream = Deflate(SeededBytes(200000, 13), 15);
    for (qint64 After : {qint64(0), qint64(1000), qint64(70000)}) {
        SCOPED_TRACE(After);
        TThrowingReader In(Stream, After);
        In.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        EXPECT_THROW(DecompressStream(In, Out), EDecompressionError);
    }
}

TEST(CheckInflateResult, NegativeCodesRaise)
{
    for (int Code : {Z_OK, Z_STREAM_END, Z_NEED_DICT})
        EXPECT_EQ(CheckInflateResult(Code), Code);
    for (int Code :
         {Z_ERRNO, Z_STREAM_ERROR, Z_DATA_ERROR, Z_MEM_ERROR, Z_BUF_ERROR, Z_VERSION_ERROR}) {
        SCOPED_TRACE(Code);
        EXPECT_THROW(CheckInflateResult(Code), EDecompressionError);
    }
}

TEST(HeaderWindowBits, MapsKinds)
{
    EXPECT_EQ(HeaderWindowBits(HeaderZlib), 15);
    EXPECT_EQ(HeaderWindowBits(HeaderGzip), 31);
    EXPECT_EQ(HeaderWindowBits(HeaderNone), -15);
}

TEST(LoadResourceToMemory, InflatesWholeSourceIntoEmptiedDestination)
{
    const QByteArray Data("hidden picture bytes, hidden picture bytes");
    QBuffer In;
    In.setData(Deflate(Data, 15));
    In.open(QIODevice::ReadOnly);
    In.seek(7);
    QBuffer Out;
    Out.setData(QByteArray(500, 'x'));
    Out.open(QIODevice::ReadWrite);
    Out.seek(250);
    ASSERT_TRUE(LoadResourceToMemory(In, Out));
    EXPECT_EQ(Out.data(), Data);
    EXPECT_EQ(In.pos(), In.size() - 4);

    // A destination that is not open yet is opened for it.
    QBuffer Closed;
    In.seek(3);
    ASSERT_TRUE(LoadResourceToMemory(In, Closed));
    EXPECT_EQ(Closed.data(), Data);
}

TEST(LoadResourceToMemory, EveryFailureIsFalse)
{
    QBuffer Empty;
    Empty.open(QIODevice::ReadOnly);
    QBuffer Out;
    Out.setData("earlier");
    Out.open(QIODevice::ReadWrite);
    EXPECT_FALSE(LoadResourceToMemory(Empty, Out));
    EXPECT_TRUE(Out.data().isEmpty());

    TThrowingReader Throwing(Deflate(Payload(), 15), 0);
    Throwing.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    EXPECT_FALSE(LoadResourceToMemory(Throwing, Out));

    // Truncated data: the destination keeps what was inflated before the end.
    QBuffer Truncated;
    Truncated.setData(Deflate(Payload(), 15).left(30000));
    Truncated.open(QIODevice::ReadOnly);
    EXPECT_FALSE(LoadResourceToMemory(Truncated, Out));
    EXPECT_EQ(Out.data(), Payload().left(Out.data().size()));

    QBuffer ReadOnly;
    ReadOnly.open(QIODevice::ReadOnly);
    Truncated.seek(0);
    EXPECT_FALSE(LoadResourceToMemory(Truncated, ReadOnly));
}

}  // namespace
