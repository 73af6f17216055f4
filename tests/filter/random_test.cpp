// Seeded random images through every fast kernel, compared byte for byte with the
// reference kernel, and folded into one pinned checksum.
//
// GLIMRA_FILTER_CASE=<n> runs case n alone; GLIMRA_FILTER_VERBOSE=1 prints every
// case and its checksum.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filter.h"
#include "filter_internal.h"
#include "image_helpers.h"

using namespace filtertest;

namespace {

// Derives 400 stretch jobs from their indices alone and runs them through StretchBitmapWith.
// MakeCase turns an index into sizes, content and rectangle; RunCase builds fresh buffers for it,
// stretches, and returns the result flag, the pixel bytes and the format. The Differential test
// compares the outcomes of the reference kernel and a fast one, while the Golden test folds those
// of the Auto kernel into one hash. Adding, removing or reordering a random draw changes the cases
// and therefore the hash.
constexpr uint32_t FirstSeed = 0x5EED0000;
constexpr int CaseCount = 400;
// The product of the case sizes is kept small so that the reference kernel runs all
// cases in about a second.
constexpr int64_t MaxSourcePixels = 40000;
constexpr int64_t MaxDestPixels = 48000;

// The pixels are not stored here: FillSource regenerates them from Seed, so two runs of one case
// see the same source.
struct TCase {
    int Index;
    uint32_t Seed;
    int Channels;
    int SrcW, SrcH;
    bool ExactStride;  // rows without padding, the last one ending the allocation
    int Content;       // 0 noise, 1 ramps, 2 black and white, 3 one value
    // Right and Bottom are exclusive, and the rectangle may reach up to 6 pixels beyond the source
    // on each side.
    TRect Rect;
    int DstW, DstH;
};

std::string Describe(const TCase &C)
{
    std::ostringstream Out;
    Out << "case " << C.Index << " (seed 0x" << std::hex << C.Seed << std::dec
        << "): " << (C.Channels == 3 ? "24" : "8") << "-bit " << C.SrcW << "x" << C.SrcH
        << (C.ExactStride ? " unpadded" : " padded") << ", content " << C.Content << ", rect ("
        << C.Rect.Left << "," << C.Rect.Top << "," << C.Rect.Right << "," << C.Rect.Bottom
        << ") to " << C.DstW << "x" << C.DstH << "; replay with GLIMRA_FILTER_CASE=" << C.Index;
    return Out.str();
}

// Uniform in the logarithm, so each doubling is about equally likely: from 2 to 300, sizes of 2 to
// 4 come up about as often as 100 to 200. Low must be above 0 and not above High.
int LogUniform(std::mt19937 &Rng, double Low, double High)
{
    std::uniform_real_distribution<double> D(std::log(Low), std::log(High));
    return static_cast<int>(std::lround(std::exp(D(Rng))));
}

TCase MakeCase(int Index)
{
    TCase C{};
    C.Index = Index;
    C.Seed = FirstSeed + static_cast<uint32_t>(Index);
    std::mt19937 Rng(C.Seed);
    auto Chance = [&](int Percent) { return static_cast<int>(Rng() % 100) < Percent; };
    // Both ends are included, so Between(0, 3) is Rng() % 4. High must not be below Low.
    auto Between = [&](int Low, int High) {
        return Low + static_cast<int>(Rng() % uint32_t(High - Low + 1));
    };

    C.Channels = Chance(50) ? 3 : 1;
    C.SrcW = std::max(2, LogUniform(Rng, 2, 300));
    C.SrcH = std::max(2, LogUniform(Rng, 2, 300));
    // Halves the longer side until the area fits: 300x200 becomes 150x200. A side that gets halved
    // is above 200, so neither side drops below 2 here.
    while (int64_t(C.SrcW) * C.SrcH > MaxSourcePixels)
        (C.SrcW > C.SrcH ? C.SrcW : C.SrcH) /= 2;
    if (Chance(60))
        C.SrcW |= 1;  // odd: 24-bit rows are not a multiple of 4 bytes
    C.ExactStride = Chance(60);
    C.Content = Between(0, 3);

    // Six shapes in ten take the whole source, two a part inside it, and two a rectangle that may
    // cross its edges.
    const int Shape = Between(0, 9);
    if (Shape < 6) {
        C.Rect = {0, 0, C.SrcW, C.SrcH};
    } else if (Shape < 8) {
        const int L = Between(0, C.SrcW - 2), T = Between(0, C.SrcH - 2);
        // A braced list is evaluated from left to right, which fixes the order of the two draws.
        // The + 2 keeps the rectangle at least 2 pixels on each side.
        C.Rect = {L, T, Between(L + 2, C.SrcW), Between(T + 2, C.SrcH)};
    } else {
        // The rectangle may even miss the source altogether, for example Left -6 with Right -4.
        const int L = Between(-6, C.SrcW - 2), T = Between(-6, C.SrcH - 2);
        C.Rect = {L, T, Between(L + 2, C.SrcW + 6), Between(T + 2, C.SrcH + 6)};
    }
    const int RectW = C.Rect.Right - C.Rect.Left, RectH = C.Rect.Bottom - C.Rect.Top;

    // Up to 64 times larger, sometimes smaller, now and then exactly as large or a
    // whole multiple; rarely 1 pixel, which must fail the same way everywhere.
    auto Side = [&](int Src) {
        const int Kind = Between(0, 19);
        if (Kind == 0)
            return Src;
        // Makes (destination - 1) / (source - 1) a whole number: 10 pixels with factor 3 give 28,
        // and 27 / 9 is 3.
        if (Kind == 1)
            return (Src - 1) * Between(2, 8) + 1;
        if (Kind == 2)
            return 1;
        // The lower bound is a quarter of the source but at least 2; as Src is at least 2, it
        // never exceeds the upper bound.
        if (Kind < 6)
            return std::max(2, LogUniform(Rng, std::max(2.0, Src / 4.0), Src));
        return std::max(2, LogUniform(Rng, Src, Src * 64.0));
    };
    C.DstW = Side(RectW);
    C.DstH = Side(RectH);
    // Takes a quarter off the longer side until the area fits: 400x200 goes to 300x200, then
    // 225x200. This can undo a whole factor chosen by Side, but a 1-pixel side survives, since the
    // other one alone stays below the limit.
    while (int64_t(C.DstW) * C.DstH > MaxDestPixels)
        (C.DstW > C.DstH ? C.DstW : C.DstH) =
            std::max(2, (C.DstW > C.DstH ? C.DstW : C.DstH) * 3 / 4);
    return C;
}

// An image over its own buffer; with ExactStride the rows are packed so that reading
// past the last pixel leaves the allocation (AddressSanitizer reports it).
struct TOwnedImage {
    // The QImage only points into this memory, so the buffer has to live as long as the image.
    std::unique_ptr<uint8_t[]> Buffer;
    QImage Image;
};

TOwnedImage MakeImage(int W, int H, int Channels, bool ExactStride)
{
    TOwnedImage Out;
    // Five 24-bit pixels take 15 bytes a row when packed and 16 when rounded up to a multiple of
    // 4.
    const qsizetype Stride =
        ExactStride ? qsizetype(W) * Channels : (qsizetype(W) * Channels + 3) / 4 * 4;
    Out.Buffer = std::make_unique<uint8_t[]>(size_t(Stride) * H);
    Out.Image = QImage(Out.Buffer.get(), W, H, Stride, FormatOf(Channels));
    if (Channels == 1)
        Out.Image.setColorTable(DistinctColorTable());
    return Out;
}

void FillSource(QImage &Image, const TCase &C)
{
    // The changed seed keeps the pixels from repeating the numbers MakeCase drew.
    std::mt19937 Rng(C.Seed ^ 0xA5A5A5A5u);
    const int Base = static_cast<int>(Rng() & 255);
    for (int Y = 0; Y < Image.height(); ++Y) {
        uint8_t *Row = Image.scanLine(Y);
        for (int K = 0; K < Image.width() * C.Channels; ++K) {
            switch (C.Content) {
            case 0:
                Row[K] = static_cast<uint8_t>(Rng());
                break;
            case 1:
                // The cast wraps modulo 256, so the ramps contain jumps from high to low values. K
                // counts bytes, so the channels of a 24-bit pixel differ by 7.
                Row[K] = static_cast<uint8_t>(Base + K * 7 + Y * 13);
                break;
            case 2:
                Row[K] = (Rng() & 1) ? 255 : 0;
                break;
            default:
                Row[K] = static_cast<uint8_t>(Base);
            }
        }
    }
}

struct TOutcome {
    bool Result;
    std::vector<uint8_t> Bytes;
    QImage::Format Format;
};

TOutcome RunCase(const TCase &C, TFilterKernel Kernel)
{
    TOwnedImage Source = MakeImage(C.SrcW, C.SrcH, C.Channels, C.ExactStride);
    FillSource(Source.Image, C);
    TOwnedImage Dest = MakeImage(C.DstW, C.DstH, C.Channels, C.ExactStride);
    // Gives unwritten pixels a known value, so a pixel that only one kernel skips shows up as a
    // difference unless its proper value is 0xCD.
    std::memset(Dest.Buffer.get(), 0xCD, size_t(Dest.Image.sizeInBytes()));
    // constBits() never detaches the image, so comparing the pointer does not itself cause a new
    // allocation.
    const uint8_t *Before = Dest.Image.constBits();
    TOutcome Out;
    Out.Result = StretchBitmapWith(Source.Image, Dest.Image, C.Rect, Kernel);
    EXPECT_EQ(Dest.Image.constBits(), Before) << "the destination was reallocated";
    Out.Bytes = PixelBytes(Dest.Image);
    Out.Format = Dest.Image.format();
    return Out;
}

std::optional<int> OnlyCase()
{
    // Text that is not a number becomes case 0, and an index of CaseCount or more yields a case
    // that the full run does not contain.
    if (const char *Value = std::getenv("GLIMRA_FILTER_CASE"))
        return std::atoi(Value);
    return std::nullopt;
}

// Only the presence of the variable counts; a value of 0 also turns the output on.
bool Verbose() { return std::getenv("GLIMRA_FILTER_VERBOSE") != nullptr; }

std::vector<int> CaseIndices()
{
    if (const auto Only = OnlyCase())
        return {*Only};
    std::vector<int> All(CaseCount);
    for (int I = 0; I < CaseCount; ++I)
        All[I] = I;
    return All;
}

std::string FirstDifference(const TCase &C, const std::vector<uint8_t> &Expected,
                            const std::vector<uint8_t> &Actual)
{
    if (Expected.size() != Actual.size())
        return "sizes differ";
    // PixelBytes leaves the padding out, so offsets map straight to pixels: with 10 columns of 3
    // channels, byte 64 is x 1, y 2, channel 1.
    const size_t RowBytes = size_t(C.DstW) * C.Channels;
    for (size_t K = 0; K < Expected.size(); ++K) {
        if (Expected[K] != Actual[K]) {
            std::ostringstream Out;
            Out << "first difference at x " << (K % RowBytes) / C.Channels << ", y " << K / RowBytes
                << ", channel " << (K % RowBytes) % C.Channels << ": expected " << int(Expected[K])
                << ", actual " << int(Actual[K]);
            return Out.str();
        }
    }
    return "no difference";
}

class Differential : public testing::TestWithParam<TFilterKernel> {};

TEST_P(Differential, FastKernelMatchesReferenceByteForByte)
{
    const TFilterKernel Kernel = GetParam();
    if (Kernel == TFilterKernel::Avx2 && !FilterAvx2Supported())
        GTEST_SKIP() << "this CPU has no AVX2/FMA";
    int Failures = 0;
    for (int Index : CaseIndices()) {
        const TCase C = MakeCase(Index);
        SCOPED_TRACE(Describe(C));
        if (Verbose())
            std::printf("%s\n", Describe(C).c_str());
        const TOutcome Expected = RunCase(C, TFilterKernel::Ref);
        const TOutcome Actual = RunCase(C, Kernel);
        EXPECT_EQ(Actual.Result, Expected.Result);
        EXPECT_EQ(Actual.Format, Expected.Format);
        if (Actual.Bytes != Expected.Bytes) {
            ADD_FAILURE() << FirstDifference(C, Expected.Bytes, Actual.Bytes);
            // FAIL returns from the test, so a broken kernel does not flood the log; only cases
            // with differing bytes count towards the limit.
            if (++Failures == 5)
                FAIL() << "giving up after 5 differing cases";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Filter, Differential,
                         testing::Values(TFilterKernel::Scalar, TFilterKernel::Avx2),
                         [](const testing::TestParamInfo<TFilterKernel> &Info) {
                             return std::string(KernelName(Info.param));
                         });

// Takes the running hash as its start, so hashing data in consecutive pieces gives the same value
// as hashing it in one go. The product wraps modulo 2^64.
uint64_t Fnv1a(uint64_t Hash, const void *Data, size_t Size)
{
    const auto *Bytes = static_cast<const uint8_t *>(Data);
    for (size_t K = 0; K < Size; ++K)
        Hash = (Hash ^ Bytes[K]) * 0x100000001B3ull;
    return Hash;
}

// Any change to the bytes of any case, through refactoring, compiler flags or a new
// kernel, changes this value. It was taken from the reference kernel.
constexpr uint64_t GoldenChecksum = 0xfb8913d956b7507cull;

TEST(Golden, ChecksumOverAllCasesIsPinned)
{
    if (OnlyCase())
        GTEST_SKIP() << "a single case has no pinned checksum";
    uint64_t Hash = 0xCBF29CE484222325ull;
    int Refused = 0;
    for (int Index = 0; Index < CaseCount; ++Index) {
        const TCase C = MakeCase(Index);
        const TOutcome Out = RunCase(C, TFilterKernel::Auto);
        const uint8_t Result = Out.Result ? 1 : 0;
        Refused += Out.Result ? 0 : 1;
        // The result flag goes in first, so a refusal and a success with equal bytes hash
        // differently.
        uint64_t CaseHash = Fnv1a(0xCBF29CE484222325ull, &Result, 1);
        CaseHash = Fnv1a(CaseHash, Out.Bytes.data(), Out.Bytes.size());
        if (Verbose())
            std::printf("%s: %016llx\n", Describe(C).c_str(),
                        static_cast<unsigned long long>(CaseHash));
        // Hashes the value as it lies in memory, so the checksum depends on the byte order of the
        // machine.
        Hash = Fnv1a(Hash, &CaseHash, sizeof CaseHash);
    }
    EXPECT_GT(Refused, 0) << "the cases should include 1-pixel destinations";
    EXPECT_LT(Refused, CaseCount / 4);
    EXPECT_EQ(Hash, GoldenChecksum) << std::hex << "checksum 0x" << Hash;
}

}  // namespace
