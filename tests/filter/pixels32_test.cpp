// StretchPixels32: 32-bit pixels in memory against the reference passes on the same
// pixels as Format_BGR888, on one thread and on two, and its refusals.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "filter.h"
#include "filter_internal.h"
#include "image_helpers.h"

using namespace filtertest;

namespace {

// A picture over a buffer that ends with the last pixel of the last row, so that a
// read or write past it leaves the allocation (AddressSanitizer reports it).
struct TPicture {
    int W, H;
    ptrdiff_t Stride;
    std::vector<uint8_t> Bytes;

    TPicture(int Width, int Height, int PadBytes)
        : W(Width), H(Height), Stride(ptrdiff_t(Width) * 4 + PadBytes),
          Bytes(Height > 0 ? size_t(Stride) * (Height - 1) + size_t(Width) * 4 : 0, 0xCD)
    {}
    uint8_t *Row(int Y) { return Bytes.data() + ptrdiff_t(Y) * Stride; }
};

// Random colours and random 4th bytes, which must not matter.
TPicture NoisePicture(int W, int H, int PadBytes, uint32_t Seed)
{
    TPicture Picture(W, H, PadBytes);
    std::mt19937 Rng(Seed);
    for (uint8_t &Byte : Picture.Bytes)
        Byte = static_cast<uint8_t>(Rng());
    return Picture;
}

// The colour bytes of a 32-bit picture as a Format_BGR888 image.
QImage ColoursOf(TPicture &Picture)
{
    QImage Image(Picture.W, Picture.H, QImage::Format_BGR888);
    for (int Y = 0; Y < Picture.H; ++Y)
        for (int X = 0; X < Picture.W; ++X)
            std::memcpy(Image.scanLine(Y) + X * 3, Picture.Row(Y) + X * 4, 3);
    return Image;
}

struct TSizes {
    const char *What;
    int SrcW, SrcH, DstW, DstH;
    int SrcPad, DstPad;  // bytes after each row but the last
};

const TSizes SizeCases[] = {
    {"magnified 1.4 times", 37, 29, 53, 41, 0, 0},
    {"magnified 2 times, padded rows", 96, 88, 193, 177, 12, 4},
    {"magnified 2 times exactly", 40, 30, 79, 59, 0, 8},
    {"magnified 8 times", 12, 10, 89, 73, 20, 0},
    {"magnified 64 times", 3, 2, 129, 65, 0, 0},
    {"shrunk: columns gather", 300, 50, 71, 23, 4, 4},
    {"shrunk a little", 61, 40, 50, 33, 0, 0},
    {"2 pixels wide", 2, 17, 2, 40, 0, 4},
    {"to 2 pixels wide", 50, 3, 2, 2, 0, 0},
    {"the same size", 33, 20, 33, 20, 4, 0},
    {"the same width, taller", 33, 20, 33, 57, 0, 0},
    {"one long row pair", 500, 2, 1601, 5, 0, 0},
    // The whole-pixel kernels take blocks of 8 or 16 pixels: widths around them, rows
    // shorter than a block (read from a padded copy), the last block's window moved
    // back to end at the row's last pixel, and rows converted once in pieces of 1024
    // pixels for many destination rows.
    {"magnified 3 times exactly, 7 pixels wide", 7, 9, 19, 25, 0, 4},
    {"8 to 15 pixels", 8, 5, 15, 9, 4, 0},
    {"9 to 16 pixels", 9, 6, 16, 16, 0, 0},
    {"15 to 17 pixels", 15, 4, 17, 31, 0, 12},
    {"16 to 33 pixels, magnified 2 times exactly", 17, 5, 33, 9, 0, 0},
    {"17 to 24 pixels", 17, 3, 24, 7, 8, 4},
    {"magnified 9 and 16 times, rows in pieces", 130, 3, 1162, 33, 0, 4},
    {"magnified 4 times exactly, 1025 pixels wide", 257, 4, 1025, 13, 0, 0},
    {"shrunk by a whole factor", 97, 31, 33, 11, 0, 0},
    {"some blocks gather, some shuffle", 64, 9, 41, 20, 0, 0},
    {"the same width, taller by a whole factor", 21, 5, 21, 65, 0, 0},
};

std::string Describe(const TSizes &S, TFilterKernel Kernel, size_t SplitBytes)
{
    std::ostringstream Out;
    Out << S.What << ": " << S.SrcW << "x" << S.SrcH << " to " << S.DstW << "x" << S.DstH
        << ", kernel " << KernelName(Kernel)
        << (SplitBytes == 0 ? ", two threads" : ", one thread");
    return Out.str();
}

class Pixels32 : public testing::TestWithParam<std::tuple<TFilterKernel, size_t>> {};

TEST_P(Pixels32, ColoursAreTheReferenceBytesAndTheFourthByteIsOpaque)
{
    const auto [Kernel, SplitBytes] = GetParam();
    if (Kernel == TFilterKernel::Avx2 && !FilterAvx2Supported())
        GTEST_SKIP() << "this CPU has no AVX2/FMA";
    if (Kernel == TFilterKernel::Avx512 && !FilterAvx512Supported())
        GTEST_SKIP() << "this CPU has no AVX-512";
    uint32_t Seed = 0x32B17;
    for (const TSizes &S : SizeCases) {
        SCOPED_TRACE(Describe(S, Kernel, SplitBytes));
        TPicture Source = NoisePicture(S.SrcW, S.SrcH, S.SrcPad, ++Seed);
        const std::vector<uint8_t> SourceBefore = Source.Bytes;
        QImage Expected(S.DstW, S.DstH, QImage::Format_BGR888);
        ASSERT_TRUE(StretchBitmapRef(ColoursOf(Source), Expected, TRect{0, 0, S.SrcW, S.SrcH}));

        TPicture Dest(S.DstW, S.DstH, S.DstPad);
        ASSERT_TRUE(StretchPixels32With(Source.Bytes.data(), Source.Stride, S.SrcW, S.SrcH,
                                        Dest.Bytes.data(), Dest.Stride, S.DstW, S.DstH, Kernel,
                                        SplitBytes));
        EXPECT_EQ(Source.Bytes, SourceBefore) << "the source was written";
        int Differences = 0;
        for (int Y = 0; Y < S.DstH; ++Y) {
            for (int X = 0; X < S.DstW; ++X) {
                const uint8_t *Got = Dest.Row(Y) + X * 4;
                const uint8_t *Want = Expected.constScanLine(Y) + X * 3;
                if (std::memcmp(Got, Want, 3) != 0 || Got[3] != 0xFF) {
                    if (++Differences <= 3)
                        ADD_FAILURE() << "pixel (" << X << ", " << Y << "): " << int(Got[0]) << " "
                                      << int(Got[1]) << " " << int(Got[2]) << " " << int(Got[3])
                                      << ", expected " << int(Want[0]) << " " << int(Want[1]) << " "
                                      << int(Want[2]) << " 255";
                }
            }
            // The bytes between the rows are not the picture's.
            for (int K = S.DstW * 4; Y + 1 < S.DstH && K < Dest.Stride; ++K)
                EXPECT_EQ(Dest.Row(Y)[K], 0xCD) << "padding of row " << Y << " written";
        }
        EXPECT_EQ(Differences, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filter, Pixels32,
    testing::Combine(testing::Values(TFilterKernel::Auto, TFilterKernel::Scalar,
                                     TFilterKernel::Avx2, TFilterKernel::Avx512),
                     testing::Values(size_t(0), SIZE_MAX)),
    [](const testing::TestParamInfo<std::tuple<TFilterKernel, size_t>> &Info) {
        return std::string(KernelName(std::get<0>(Info.param))) +
               (std::get<1>(Info.param) == 0 ? "TwoThreads" : "OneThread");
    });

// Two halves on two threads write what one pass writes, also where the halves meet
// inside a pair of source rows and the rows of both halves are kept in their own
// buffers; the public entry splits the shrunk picture by itself.
TEST(Pixels32Split, TwoThreadsWriteWhatOneWrites)
{
    const TSizes Cases[] = {
        {"large, magnified", 97, 61, 400, 245, 0, 0},
        {"large, shrunk", 700, 400, 333, 201, 8, 0},
        {"odd number of rows", 40, 3, 81, 7, 0, 0},
    };
    for (const TSizes &S : Cases) {
        SCOPED_TRACE(S.What);
        const TPicture Source = NoisePicture(S.SrcW, S.SrcH, S.SrcPad, 99);
        TPicture Serial(S.DstW, S.DstH, S.DstPad), Split(S.DstW, S.DstH, S.DstPad),
            Public(S.DstW, S.DstH, S.DstPad);
        ASSERT_TRUE(StretchPixels32With(Source.Bytes.data(), Source.Stride, S.SrcW, S.SrcH,
                                        Serial.Bytes.data(), Serial.Stride, S.DstW, S.DstH,
                                        TFilterKernel::Auto, SIZE_MAX));
        ASSERT_TRUE(StretchPixels32With(Source.Bytes.data(), Source.Stride, S.SrcW, S.SrcH,
                                        Split.Bytes.data(), Split.Stride, S.DstW, S.DstH,
                                        TFilterKernel::Auto, 0));
        ASSERT_TRUE(StretchPixels32(Source.Bytes.data(), Source.Stride, S.SrcW, S.SrcH,
                                    Public.Bytes.data(), Public.Stride, S.DstW, S.DstH));
        EXPECT_TRUE(Split.Bytes == Serial.Bytes);
        EXPECT_TRUE(Public.Bytes == Serial.Bytes);
    }
}

// The 24-bit entry splits as well, with the same bytes.
TEST(Pixels32Split, TwentyFourBitImagesSplitToo)
{
    QImage Source(150, 90, QImage::Format_BGR888);
    std::mt19937 Rng(7);
    for (int Y = 0; Y < Source.height(); ++Y)
        for (int K = 0; K < Source.width() * 3; ++K)
            Source.scanLine(Y)[K] = static_cast<uint8_t>(Rng());
    QImage Serial(301, 179, QImage::Format_BGR888), Split(301, 179, QImage::Format_BGR888);
    const TRect Rect{0, 0, 150, 90};
    ASSERT_TRUE(StretchBitmapWith(Source, Serial, Rect, TFilterKernel::Auto, SIZE_MAX));
    ASSERT_TRUE(StretchBitmapWith(Source, Split, Rect, TFilterKernel::Auto, 0));
    EXPECT_EQ(PixelBytes(Split), PixelBytes(Serial));
}

TEST(Pixels32, RefusalsWriteNothing)
{
    struct TRefusal {
        const char *What;
        int SrcW, SrcH, DstW, DstH;
        ptrdiff_t SrcStrideCut, DstStrideCut;  // bytes less than 4 a pixel
        bool NullSource, NullDest;
        TFilterKernel Kernel;
        bool Result;
    };
    const auto Auto = TFilterKernel::Auto;
    const TRefusal Cases[] = {
        {"source 1 pixel wide", 1, 10, 20, 20, 0, 0, false, false, Auto, false},
        {"source 1 pixel high", 10, 1, 20, 20, 0, 0, false, false, Auto, false},
        {"destination 1 pixel wide", 10, 10, 1, 20, 0, 0, false, false, Auto, false},
        {"destination 1 pixel high", 10, 10, 20, 1, 0, 0, false, false, Auto, false},
        {"null source", 10, 10, 20, 20, 0, 0, true, false, Auto, false},
        {"null destination", 10, 10, 20, 20, 0, 0, false, true, Auto, false},
        {"source stride too small", 10, 10, 20, 20, 1, 0, false, false, Auto, false},
        {"destination stride too small", 10, 10, 20, 20, 0, 1, false, false, Auto, false},
        {"the reference kernel", 10, 10, 20, 20, 0, 0, false, false, TFilterKernel::Ref, false},
        {"destination 0 pixels wide", 10, 10, 0, 20, 0, 0, false, false, Auto, true},
        {"destination 0 pixels high", 10, 10, 20, 0, 0, 0, false, false, Auto, true},
    };
    for (const TRefusal &C : Cases) {
        SCOPED_TRACE(C.What);
        const TPicture Source = NoisePicture(std::max(C.SrcW, 1), std::max(C.SrcH, 1), 0, 5);
        // Room for a 20 × 20 picture whatever the case says.
        std::vector<uint8_t> Dest(20 * 20 * 4, 0xCD);
        const bool Result = StretchPixels32With(
            C.NullSource ? nullptr : Source.Bytes.data(), Source.Stride - C.SrcStrideCut, C.SrcW,
            C.SrcH, C.NullDest ? nullptr : Dest.data(), ptrdiff_t(C.DstW) * 4 - C.DstStrideCut,
            C.DstW, C.DstH, C.Kernel, 0);
        EXPECT_EQ(Result, C.Result);
        EXPECT_EQ(Dest, std::vector<uint8_t>(20 * 20 * 4, 0xCD));
    }
}

}  // namespace
