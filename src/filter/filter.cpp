// The resampler unit: StretchBitmap, its building blocks and the literal reference
// passes every faster kernel is checked against.
//
// Built with -ffp-contract=off: every multiply-add below is written as std::fma on
// purpose, and no other product may be fused behind our back.

#include "filter.h"

#include "RoundToNearest.h"
#include "filter_fast.h"
#include "filter_internal.h"

#include <QImage>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

// The offsets j - c are formed exactly in long double before their one rounding to
// single: j and c lie within 2 of each other and c >= 2^-31, so 64 bits suffice.
static_assert(std::numeric_limits<long double>::digits >= 64);

// Integers of at most this magnitude are exact singles: one IEEE single operation
// on them rounds the exact result once, as the arithmetic requires.
constexpr int64_t ExactIntegers = int64_t(1) << 24;

QImage::Format HandledFormat(int Channels)
{
    return Channels == 3 ? QImage::Format_BGR888 : QImage::Format_Indexed8;
}

// Bytes a pixel for the two resampled formats, 0 for every other format.
int ChannelsOf(QImage::Format Format)
{
    switch (Format) {
    case QImage::Format_BGR888:
        return 3;
    case QImage::Format_Indexed8:
        return 1;
    default:
        return 0;
    }
}

// The working copy: an image of the rectangle's size and Source's format (and colour
// table), all bytes 0 (black; index 0 in 8-bit), with the part of the rectangle that
// lies on Source copied in at (0, 0) unchanged.
QImage MakeWorkingCopy(const QImage &Source, const TRect &Rect, int32_t SrcW, int32_t SrcH)
{
    const int Channels = ChannelsOf(Source.format());
    if (Channels == 0) {
        // Nothing of it is ever read; only its format matters.
        QImage Work = Source.copy(Rect.Left, Rect.Top, SrcW, SrcH);
        if (Work.isNull())
            throw std::bad_alloc();
        return Work;
    }
    QImage Work(SrcW, SrcH, HandledFormat(Channels));
    if (Work.isNull())
        throw std::bad_alloc();
    std::memset(Work.bits(), 0, static_cast<size_t>(Work.sizeInBytes()));
    if (Channels == 1)
        CopyColorTable(Source, Work);
    const int64_t X0 = std::max<int64_t>(Rect.Left, 0);
    const int64_t X1 = std::min<int64_t>(int64_t(Rect.Left) + SrcW, Source.width());
    const int64_t Y0 = std::max<int64_t>(Rect.Top, 0);
    const int64_t Y1 = std::min<int64_t>(int64_t(Rect.Top) + SrcH, Source.height());
    for (int64_t Y = Y0; Y < Y1 && X0 < X1; ++Y)
        std::memcpy(Work.scanLine(static_cast<int>(Y - Rect.Top)) + (X0 - Rect.Left) * Channels,
                    Source.constScanLine(static_cast<int>(Y)) + X0 * Channels,
                    static_cast<size_t>((X1 - X0) * Channels));
    return Work;
}

// Gives Image the pixel format Format, keeping its size and converting its content.
// An image with no pixels has no format to change.
void SetPixelFormat(QImage &Image, QImage::Format Format)
{
    if (Image.isNull() || Image.format() == Format)
        return;
    QImage Converted = Image.convertedTo(Format);
    if (Converted.size() != Image.size() || Converted.format() != Format)
        throw std::bad_alloc();
    Image = std::move(Converted);
}

// The two passes written plainly, the reference every fast kernel is checked
// against: the contributor lists of Dest's columns; for every row of the
// working copy and every column of Dest, the weighted sum of that column's
// contributors, one fused multiply-add at a time in their order, clamped to a
// byte into the intermediate (Dest's width, the source's height); the column
// lists freed; the contributor lists of Dest's rows; then for every column and
// row of Dest the weighted sum of that row's contributors down the
// intermediate, clamped into Dest.
void ResampleRef(const QImage &Work, QImage &Inter, QImage &Dest, float Sx, float Sy, int Channels)
{
    const int32_t SrcW = Work.width(), SrcH = Work.height();
    const int32_t DstW = Dest.width(), DstH = Dest.height();

    std::vector<TContributorList> Columns = BuildContributorLists(DstW, Sx, SrcW);
    for (int32_t R = 0; R < SrcH && DstW > 0; ++R) {
        const uint8_t *In = Work.constScanLine(R);
        uint8_t *Out = Inter.scanLine(R);
        for (int32_t X = 0; X < DstW; ++X) {
            const TContributorList &List = Columns[X];
            for (int Ch = 0; Ch < Channels; ++Ch) {
                float Sum = 0.0f;
                for (int32_t K = 0; K < List.Count; ++K) {
                    const TContributor &C = List.Contributors[K];
                    Sum = std::fma(static_cast<float>(In[ptrdiff_t(C.Index) * Channels + Ch]),
                                   C.Weight, Sum);
                }
                *Out++ = ClampToByte(Sum);
            }
        }
    }
    std::vector<TContributorList>().swap(Columns);

    const std::vector<TContributorList> Rows = BuildContributorLists(DstH, Sy, SrcH);
    if (DstW == 0 || DstH == 0)
        return;
    const uint8_t *InterRow0 = Inter.constScanLine(0);
    const ptrdiff_t InterStride = Inter.constScanLine(1) - InterRow0;
    uint8_t *DestRow0 = Dest.scanLine(0);
    const ptrdiff_t DestStride = Dest.bytesPerLine();
    for (int32_t X = 0; X < DstW; ++X) {
        const ptrdiff_t Column = ptrdiff_t(X) * Channels;
        for (int32_t Y = 0; Y < DstH; ++Y) {
            const TContributorList &List = Rows[Y];
            for (int Ch = 0; Ch < Channels; ++Ch) {
                float Sum = 0.0f;
                for (int32_t K = 0; K < List.Count; ++K) {
                    const TContributor &C = List.Contributors[K];
                    const uint8_t Sample = InterRow0[C.Index * InterStride + Column + Ch];
                    Sum = std::fma(static_cast<float>(Sample), C.Weight, Sum);
                }
                DestRow0[Y * DestStride + Column + Ch] = ClampToByte(Sum);
            }
        }
    }
}

}  // namespace

// The quotient is taken with 64 extra fraction bits, at least 32 significant bits in
// all, so the 24 kept bits, the rounding bit and the sticky rest are all exact.
float RoundQuotientToSingle(uint64_t Num, uint64_t Den, int Exp2)
{
    if (Num == 0)
        return 0.0f;
    const unsigned __int128 Scaled = static_cast<unsigned __int128>(Num) << 64;
    const unsigned __int128 Q = Scaled / Den;
    const bool RestNonZero = (Scaled % Den) != 0;
    const uint64_t High = static_cast<uint64_t>(Q >> 64);
    const int TopBit =
        High != 0 ? 127 - __builtin_clzll(High) : 63 - __builtin_clzll(static_cast<uint64_t>(Q));
    const int Shift = TopBit - 23;  // >= 9, as Q >= 2^32
    uint64_t Mantissa = static_cast<uint64_t>(Q >> Shift);
    const unsigned __int128 Dropped = Q & ((static_cast<unsigned __int128>(1) << Shift) - 1);
    const unsigned __int128 Half = static_cast<unsigned __int128>(1) << (Shift - 1);
    if (Dropped > Half || (Dropped == Half && (RestNonZero || (Mantissa & 1) != 0)))
        ++Mantissa;  // may reach 2^24, still exact in single
    return std::ldexp(static_cast<float>(Mantissa), Shift - 64 + Exp2);
}

namespace {

inline float Tent(float t)
{
    const float A = std::fabs(t);
    if (A >= 1.0f)
        return 0.0f;
    return 1.0f - A;  // one IEEE single subtraction: the exact difference rounded once
}

// The offset j - c rounded once to single (see ExactIntegers and the note on long
// double above).
inline float OffsetOf(int64_t j, float c)
{
    return std::abs(j) <= ExactIntegers
               ? static_cast<float>(j) - c
               : static_cast<float>(static_cast<long double>(j) - static_cast<long double>(c));
}

}  // namespace

float TentWeight(float t) { return Tent(t); }

uint8_t ClampToByte(float v)
{
    if (v > 255.0f)
        return 255;
    if (!(v >= 0.0f))
        return 0;
    const float Floor = std::floor(v);
    const float Fraction = v - Floor;  // exact for 0 <= v <= 255
    int Result = static_cast<int>(Floor);
    if (Fraction > 0.5f || (Fraction == 0.5f && (Result & 1) != 0))
        ++Result;
    return static_cast<uint8_t>(Result);
}

void CopyColorTable(const QImage &From, QImage &To)
{
    QList<QRgb> Table = From.colorTable();
    if (Table.size() > 256)
        Table.resize(256);
    To.setColorTable(Table);
}

float QuotientToSingle(int64_t Num, int64_t Den)
{
    if (Den == 0)
        throw std::domain_error("Invalid floating point operation");
    const bool Negative = (Num < 0) != (Den < 0);
    const uint64_t N = Num < 0 ? 0 - static_cast<uint64_t>(Num) : static_cast<uint64_t>(Num);
    const uint64_t D = Den < 0 ? 0 - static_cast<uint64_t>(Den) : static_cast<uint64_t>(Den);
    if (N > UINT32_MAX || D > UINT32_MAX)
        throw std::range_error("Quotient operands out of range");
    // Integers up to 2^24 are exact singles, and IEEE division rounds their exact
    // quotient once.
    const float Q = N <= uint64_t(ExactIntegers) && D <= uint64_t(ExactIntegers)
                        ? static_cast<float>(N) / static_cast<float>(D)
                        : RoundQuotientToSingle(N, D, 0);
    return Negative ? -Q : Q;
}

float CentreOf(int32_t i, float s)
{
    if (s == 0.0f)
        throw std::domain_error("Invalid floating point operation");
    if (i < 0 || !(s > 0.0f) || !std::isfinite(s))
        throw std::domain_error("Invalid centre");
    if (i <= ExactIntegers)
        return static_cast<float>(i) / s;
    // s = Mantissa * 2^Exp exactly, with a 24-bit integer Mantissa.
    int Exp = 0;
    const float Fraction = std::frexp(s, &Exp);
    const auto Mantissa = static_cast<uint64_t>(std::ldexp(Fraction, 24));
    return RoundQuotientToSingle(static_cast<uint64_t>(i), Mantissa, 24 - Exp);
}

std::vector<TContributorList> BuildContributorLists(int32_t n, float s, int32_t m)
{
    if (m < 2)
        throw std::invalid_argument("Fewer than two source samples");
    std::vector<TContributorList> Lists(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        TContributorList &List = Lists[i];
        List.Count = 0;
        const float c = CentreOf(i, s);
        const auto First = static_cast<int64_t>(std::floor(c)) - 1;
        const auto Last = static_cast<int64_t>(std::ceil(c)) + 1;
        for (int64_t j = First; j <= Last; ++j) {
            const float w = Tent(OffsetOf(j, c));
            if (w == 0.0f)
                continue;
            const int64_t Index = j < 0 ? -j : j >= m ? 2 * int64_t(m) - 1 - j : j;
            // Neither can happen for a centre that is i / s rounded; they guard the tables.
            if (Index < 0 || Index >= m || List.Count == 3)
                throw std::logic_error("Contributor out of range");
            List.Contributors[List.Count++] = TContributor{static_cast<int32_t>(Index), w};
        }
    }
    return Lists;
}

// The samples floor(c) - 1 and below, and floor(c) + 2 and above (ceil(c) + 1 for an
// integral c), lie at least 1 from c: their offsets round to a magnitude of at least
// 1 (rounding is monotonic and +-1 are singles), and their weights are 0. That leaves
// floor(c) and floor(c) + 1, in that order.
std::vector<TContributorPair> BuildContributorPairs(int32_t n, float s, int32_t m)
{
    if (m < 2)
        throw std::invalid_argument("Fewer than two source samples");
    std::vector<TContributorPair> Pairs(static_cast<size_t>(std::max(n, 0)));
    if (n > 0)
        CentreOf(0, s);  // throws for the scales CentreOf refuses
    for (int32_t i = 0; i < n; ++i) {
        // CentreOf's quotient, the scale being valid.
        const float c = i <= ExactIntegers ? static_cast<float>(i) / s : CentreOf(i, s);
        const auto Floor = static_cast<int64_t>(c);  // c >= 0: truncation is floor
        TContributorPair &P = Pairs[i];
        P.Count = 0;
        for (int64_t j = Floor; j <= Floor + 1; ++j) {
            const float w = Tent(OffsetOf(j, c));
            if (w == 0.0f)
                continue;
            const int64_t Index = j >= m ? 2 * int64_t(m) - 1 - j : j;
            if (Index < 0 || Index >= m)
                throw std::logic_error("Contributor out of range");
            (P.Count == 0 ? P.Index0 : P.Index1) = static_cast<int32_t>(Index);
            (P.Count == 0 ? P.Weight0 : P.Weight1) = w;
            ++P.Count;
        }
        if (P.Count == 0)
            throw std::logic_error("Position without contributors");
        if (P.Count == 1) {
            P.Index1 = P.Index0;
            P.Weight1 = 0.0f;
        }
    }
    return Pairs;
}

bool FilterAvx2Supported() noexcept { return CpuHasAvx2Fma(); }

bool FilterAvx512Supported() noexcept { return CpuHasAvx512(); }

size_t DefaultSplitBytes() noexcept
{
#ifdef GLIMRA_FILTER_FORCE_SPLIT
    return 0;
#else
    static const size_t Bytes =
        std::thread::hardware_concurrency() > 1 ? size_t(256) * 1024 : SIZE_MAX;
    return Bytes;
#endif
}

namespace {

// A kernel the CPU lacks falls back to the next one it has.
TFastKernels FastKernelsFor(TFilterKernel Kernel)
{
    if ((Kernel == TFilterKernel::Auto || Kernel == TFilterKernel::Avx512) && CpuHasAvx512())
        return TFastKernels::Avx512;
    if (Kernel != TFilterKernel::Scalar && CpuHasAvx2Fma())
        return TFastKernels::Avx2;
    return TFastKernels::Scalar;
}

}  // namespace

bool StretchBitmapWith(const QImage &Source, QImage &Dest, const TRect &Rect, TFilterKernel Kernel,
                       size_t SplitBytes) noexcept
{
    bool Result = false;
    try {
        const TRoundToNearest Rounding;
        // A second reference keeps the source's pixels intact while Dest is written, even
        // when Source and Dest are one object: writing detaches Dest.
        const QImage Src = Source;
        const int32_t DstW = Dest.width(), DstH = Dest.height();

        const int64_t Width = int64_t(Rect.Right) - Rect.Left;
        const int64_t Height = int64_t(Rect.Bottom) - Rect.Top;
        if (Width < 2 || Height < 2)
            throw std::runtime_error("Source bitmap too small");
        if (Src.isNull())
            throw std::runtime_error("No source bitmap");
        if (Width > INT_MAX || Height > INT_MAX)
            throw std::bad_alloc();
        const auto SrcW = static_cast<int32_t>(Width), SrcH = static_cast<int32_t>(Height);
        const int Channels = ChannelsOf(Src.format());

        // The fast kernels read a rectangle that lies on the source in place: its pixels
        // are the working copy's.
        const bool OnSource = Rect.Left >= 0 && Rect.Top >= 0 && Rect.Right <= Src.width() &&
                              Rect.Bottom <= Src.height();
        const bool UseRef = Kernel == TFilterKernel::Ref;
        QImage Work;
        if (UseRef || !OnSource || Channels == 0)
            Work = MakeWorkingCopy(Src, Rect, SrcW, SrcH);
        QImage Inter;
        if (UseRef && Channels != 0 && DstW > 0) {
            Inter = QImage(DstW, SrcH, HandledFormat(Channels));
            if (Inter.isNull())
                throw std::bad_alloc();
        }

        const float Sx = QuotientToSingle(int64_t(DstW) - 1, int64_t(SrcW) - 1);
        const float Sy = QuotientToSingle(int64_t(DstH) - 1, int64_t(SrcH) - 1);

        SetPixelFormat(Dest, Src.format());
        if (Channels == 1) {
            CopyColorTable(Src, Inter);
            CopyColorTable(Src, Dest);
        }

        if (Channels != 0) {
            if (UseRef) {
                ResampleRef(Work, Inter, Dest, Sx, Sy, Channels);
            } else {
                const uint8_t *SrcRow0 =
                    Work.isNull() ? Src.constScanLine(Rect.Top) + ptrdiff_t(Rect.Left) * Channels
                                  : Work.constBits();
                const ptrdiff_t SrcStride =
                    Work.isNull() ? Src.bytesPerLine() : Work.bytesPerLine();
                if (DstW > 0 && DstH > 0) {
                    // The tables are built before the first write, so a 1-pixel side fails
                    // without touching Dest's pixels.
                    const TFastResampler Resampler(SrcW, SrcH, Channels, Channels, DstW, DstH, Sx,
                                                   Sy, FastKernelsFor(Kernel));
                    Resampler.Run(SrcRow0, SrcStride, Dest.bits(), Dest.bytesPerLine(), SplitBytes);
                }
            }
        }
        Result = true;
    } catch (...) {
        Result = false;
    }
    return Result;
}

bool StretchPixels32With(const unsigned char *src, ptrdiff_t srcStride, int32_t srcW, int32_t srcH,
                         unsigned char *dst, ptrdiff_t dstStride, int32_t dstW, int32_t dstH,
                         TFilterKernel Kernel, size_t SplitBytes) noexcept
{
    bool Result = false;
    try {
        const TRoundToNearest Rounding;
        if (Kernel == TFilterKernel::Ref || srcW < 2 || srcH < 2 || dstW < 0 || dstH < 0 ||
            dstW == 1 || dstH == 1 || src == nullptr || srcStride < ptrdiff_t(srcW) * 4)
            return false;
        if (dstW == 0 || dstH == 0)
            return true;
        if (dst == nullptr || dstStride < ptrdiff_t(dstW) * 4)
            return false;
        const float Sx = QuotientToSingle(int64_t(dstW) - 1, int64_t(srcW) - 1);
        const float Sy = QuotientToSingle(int64_t(dstH) - 1, int64_t(srcH) - 1);
        const TFastResampler Resampler(srcW, srcH, 4, 4, dstW, dstH, Sx, Sy,
                                       FastKernelsFor(Kernel));
        Resampler.Run(src, srcStride, dst, dstStride, SplitBytes);
        Result = true;
    } catch (...) {
        Result = false;
    }
    return Result;
}

bool StretchPixels32(const unsigned char *src, ptrdiff_t srcStride, int32_t srcW, int32_t srcH,
                     unsigned char *dst, ptrdiff_t dstStride, int32_t dstW, int32_t dstH) noexcept
{
    // A second thread pays where each destination row costs the most: magnified less
    // than 3 times in height, most rows need a new source row resampled across. At
    // larger factors the passes are bound by their stores, and on a two-core machine
    // two threads measured slower than one (docs/BENCHMARKS.md).
#ifdef GLIMRA_FILTER_FORCE_SPLIT
    const bool FewRowsPerSourceRow = true;
#else
    const bool FewRowsPerSourceRow = int64_t(srcH) * 3 > int64_t(dstH);
#endif
    return StretchPixels32With(src, srcStride, srcW, srcH, dst, dstStride, dstW, dstH,
                               TFilterKernel::Auto,
                               FewRowsPerSourceRow ? DefaultSplitBytes() : SIZE_MAX);
}

bool StretchBitmapRef(const QImage &Source, QImage &Dest, const TRect &Rect) noexcept
{
    return StretchBitmapWith(Source, Dest, Rect, TFilterKernel::Ref);
}

bool StretchBitmap(const QImage &Source, QImage &Dest, const TRect &Rect) noexcept
{
    return StretchBitmapWith(Source, Dest, Rect, TFilterKernel::Auto);
}
