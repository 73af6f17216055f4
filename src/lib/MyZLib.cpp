#include "MyZLib.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include <QBuffer>
#include <QIODevice>

namespace {

// Read size for sources that are not in memory.
constexpr qint64 InBufferSize = 65536;
// inflateBack needs a window of 1 << windowBits bytes; 15 bits is the largest
// deflate window, so every valid stream fits. The window is also the output
// buffer: the destination receives writes of at most this size.
constexpr int WindowBits = 15;
constexpr unsigned WindowSize = 1u << WindowBits;

struct TInflateWork {
    QIODevice *Source = nullptr;
    QIODevice *Dest = nullptr;
    // Unread bytes of a memory-backed source, else nullptr.
    const unsigned char *Direct = nullptr;
    unsigned char InBuffer[InBufferSize];
    unsigned char Window[WindowSize];
};

// Descriptor of the output function.
struct TInflateOutput {
    TInflateWork *Work;
    QIODevice *Dest;
};

// Input function of inflateBack. Hands out the next input and returns its
// size, 0 at the end of the source or on any failure (inflateBack then stops
// with Z_BUF_ERROR). Must not throw: it is called from zlib's C frames.
unsigned InflateInput(void *Descriptor, z_const unsigned char **Buffer) noexcept
{
    auto *Work = static_cast<TInflateWork *>(Descriptor);
    try {
        QIODevice &Source = *Work->Source;
        if (Work->Direct != nullptr) {
            // The whole unread remainder in one piece; zlib counts input in
            // unsigned int, so a remainder of 4 GiB or more is handed out in parts.
            const qint64 Left = std::max<qint64>(0, Source.size() - Source.pos());
            const qint64 Count = std::min<qint64>(Left, UINT_MAX);
            *Buffer = Work->Direct;
            Work->Direct += Count;
            if (Count > 0 && !Source.seek(Source.pos() + Count))
                return 0;
            return static_cast<unsigned>(Count);
        }
        *Buffer = Work->InBuffer;
        // A device may deliver less than asked for before its end (a sequential
        // device, a custom reader); keep reading so that short pieces do not
        // look like the end of the data to the header probe.
        qint64 Total = 0;
        while (Total < InBufferSize) {
            const qint64 Got =
                Source.read(reinterpret_cast<char *>(Work->InBuffer) + Total, InBufferSize - Total);
            if (Got <= 0)
                break;
            Total += Got;
        }
        return static_cast<unsigned>(Total);
    } catch (...) {
        *Buffer = nullptr;
        return 0;
    }
}

// Output function of inflateBack: writes Count bytes to the destination.
// Returns 0 when all of them were written, non-zero otherwise (inflateBack
// then stops with Z_BUF_ERROR). Must not throw.
int InflateOutput(void *Descriptor, unsigned char *Bytes, unsigned Count) noexcept
{
    auto *Pair = static_cast<TInflateOutput *>(Descriptor);
    try {
        const qint64 Written = Pair->Dest->write(reinterpret_cast<const char *>(Bytes), Count);
        return Written == static_cast<qint64>(Count) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

// Runs Action when the scope is left by any way.
template <typename F>
class TScopeExit {
public:
    explicit TScopeExit(F Action) : FAction(std::move(Action)) {}
    TScopeExit(const TScopeExit &) = delete;
    TScopeExit &operator=(const TScopeExit &) = delete;
    ~TScopeExit() { FAction(); }

private:
    F FAction;
};

}  // namespace

EDecompressionError::EDecompressionError() : EZlibError("Decompression error") {}

int HeaderWindowBits(int Kind)
{
    switch (Kind) {
    case HeaderZlib:
        return 15;
    case HeaderGzip:
        return 15 + 16;
    default:
        return -15;
    }
}

int CheckInflateResult(int Code)
{
    if (Code < 0)
        throw EDecompressionError();
    return Code;
}

const unsigned char *DirectSourceBytes(QIODevice &Source, qint64 &Count)
{
    Count = 0;
    auto *Buffer = qobject_cast<QBuffer *>(&Source);
    if (Buffer == nullptr || !Buffer->isReadable())
        return nullptr;
    const QByteArray &Data = Buffer->buffer();
    const qint64 Pos = std::clamp<qint64>(Buffer->pos(), 0, Data.size());
    Count = Data.size() - Pos;
    return reinterpret_cast<const unsigned char *>(Data.constData()) + Pos;
}

int DetectStreamHeader(z_stream &Strm, gz_header *Header)
{
    // zlib refuses a null output pointer even when there is no output room; with
    // neither pointer set a local byte stands in and is taken away again.
    unsigned char NoOutput = 0;
    const bool LocalOutput = Strm.next_out == Z_NULL && Strm.next_in == Z_NULL;
    if (Strm.next_out == Z_NULL)
        Strm.next_out = LocalOutput ? &NoOutput : const_cast<Bytef *>(Strm.next_in);
    z_const Bytef *const SavedIn = Strm.next_in;
    const uInt SavedAvail = Strm.avail_in;
    int Found = HeaderNone;
    for (int Kind : {HeaderZlib, HeaderGzip}) {
        CheckInflateResult(inflateInit2(&Strm, HeaderWindowBits(Kind)));
        if (Kind == HeaderGzip && Header != nullptr) {
            const int Code = inflateGetHeader(&Strm, Header);
            if (Code < 0) {
                inflateEnd(&Strm);
                CheckInflateResult(Code);
            }
        }
        // With no output room, inflate reads the header and stops in front of
        // the first deflate block.
        const int Result = inflate(&Strm, Z_BLOCK);
        CheckInflateResult(inflateEnd(&Strm));
        if (Result == Z_OK) {
            Found = Kind;
            break;
        }
        Strm.next_in = SavedIn;
        Strm.avail_in = SavedAvail;
    }
    if (LocalOutput)
        Strm.next_out = Z_NULL;
    return Found;
}

void DecompressStream(QIODevice &Source, QIODevice &Dest)
{
    z_stream Strm;
    std::memset(&Strm, 0, sizeof Strm);
    // The buffers need no clearing: zlib only reads what it or InflateInput wrote.
    auto Work = std::make_unique_for_overwrite<TInflateWork>();

    qint64 DirectCount = 0;
    Work->Direct = DirectSourceBytes(Source, DirectCount);
    Work->Source = &Source;
    Work->Dest = &Dest;

    z_const unsigned char *First = nullptr;
    Strm.avail_in = InflateInput(Work.get(), &First);
    Strm.next_in = First;

    Strm.next_out = Work->Window;
    Strm.avail_out = 0;
    DetectStreamHeader(Strm);

    Strm.next_out = Z_NULL;
    Strm.avail_out = 0;
    CheckInflateResult(inflateBackInit(&Strm, WindowBits, Work->Window));
    int EndResult = Z_OK;
    {
        TScopeExit End([&Strm, &EndResult]() noexcept { EndResult = inflateBackEnd(&Strm); });
        TInflateOutput Output{Work.get(), &Dest};
        CheckInflateResult(inflateBack(&Strm, InflateInput, Work.get(), InflateOutput, &Output));
        Source.seek(Source.pos() - static_cast<qint64>(Strm.avail_in));
    }
    // A failed end is reported only when nothing else went wrong before it.
    CheckInflateResult(EndResult);
}
