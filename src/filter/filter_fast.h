// The fast passes of StretchBitmap: private to the filter library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Which row kernels TFastResampler runs. Avx512 runs the 4-byte pixel passes on
// 512-bit vectors and the others as Avx2 does.
enum class TFastKernels { Scalar, Avx2, Avx512 };

bool CpuHasAvx2Fma() noexcept;
// AVX-512 F, BW and VL besides AVX2 and FMA: the 4-byte pixel kernels run 16 pixels
// a step.
bool CpuHasAvx512() noexcept;

// The two passes of one resampling, producing the same bytes as the literal passes,
// in an order that suits the cache: each destination row is blended from one or two
// horizontally resampled rows, and each of those is computed once.
//
// Pixels are 1 byte (an 8-bit index), or 3 or 4 bytes holding blue, green and red in
// that order. Source and destination may differ in size of pixel when they hold
// colours: a 4th source byte is never read, a 4th destination byte is set to 0xFF.
// The three colour bytes come out as the literal passes give them for 3-byte pixels.
//
// The constructor builds the column and the row tables and throws, before any pixel
// is written, where the literal passes would fail (a scale of 0). Requires
// SrcW, SrcH >= 2 and DstW, DstH >= 1; pixel sizes both 1, or each 3 or 4.
class TFastResampler {
public:
    TFastResampler(int32_t SrcW, int32_t SrcH, int SrcPixelBytes, int DstPixelBytes, int32_t DstW,
                   int32_t DstH, float Sx, float Sy, TFastKernels Kernels);

    // Reads the source (row r at SrcRow0 + r * SrcStride, exactly SrcW * SrcPixelBytes
    // bytes of it) and writes the destination (row y at DstRow0 + y * DstStride,
    // exactly DstW * DstPixelBytes bytes of it). Allocates only its row buffers,
    // before the pixel loops.
    //
    // A destination of at least SplitBytes bytes (DstW * DstPixelBytes * DstH) has its
    // rows cut in two ranges, the second one resampled on a thread of its own, each
    // with its own row buffers: the same bytes as one pass over all rows. When that
    // thread cannot be started, the calling thread does both ranges.
    void Run(const uint8_t *SrcRow0, ptrdiff_t SrcStride, uint8_t *DstRow0, ptrdiff_t DstStride,
             size_t SplitBytes) const;

    // The per-byte horizontal table: output byte k = x * DstPixelBytes + ch blends the
    // source row's bytes Offset0[k] and Offset1[k] (of pixels i0 and i1: offsets
    // i0 * SrcPixelBytes + ch and i1 * SrcPixelBytes + ch). A single contributor gets a
    // second one with weight 0, which adds an exact +0. The 4th byte of a 4-byte output
    // pixel has weight 0 at the offsets of the pixel's red byte, so it blends to 0 and
    // reaches no further into the source row; Fill sets it. Padded to a multiple of
    // Block with weight-0 copies of the last entry, so padding reads nothing new.
    //
    // For the SIMD kernel the outputs are taken in groups of 16. A group whose
    // samples lie within 16 bytes of the source row from GroupBase on (always so when
    // magnifying by 2 or more) picks them with byte shuffles: GroupMasks holds the two
    // 16-byte shuffle masks of each group. Any other group gathers from the row converted
    // to floats.
    struct THorizontal {
        std::vector<int32_t> Offset0, Offset1;
        std::vector<float> Weight0, Weight1;
        std::vector<int32_t> GroupBase;   // < 0: the group gathers
        std::vector<uint8_t> GroupMasks;  // 32 bytes a group
        size_t Count = 0;                 // DstW * DstPixelBytes
        size_t Padded = 0;                // Count rounded up to a whole block
        bool Identity = false;            // every column is its own sample with weight 1,
                                          // and the pixel sizes are equal
        bool AnyGather = false;           // some group gathers
        size_t SourceBytes = 0;           // SrcW * SrcPixelBytes
        size_t TailStart = 0;             // where the copy of the row's tail begins
        // OR'ed into every output word (4 bytes from a multiple of 4, little-endian)
        // of the intermediate and the destination rows: 0xFF000000 for 4-byte
        // destination pixels, 0 otherwise.
        uint32_t Fill = 0;
    };

    // One destination row: intermediate rows Row0 and Row1 (list order), with Row1's
    // weight 0 for a single contributor. Copy marks a single contributor of weight 1,
    // where the blend reproduces the intermediate row: fma(s, 1, +0) = s and
    // ClampToByte(s) = s for a byte s.
    struct TVertical {
        int32_t Row0, Row1;
        float Weight0, Weight1;
        bool Copy;
    };

    static constexpr size_t Block = 32;

    // The column table of the SIMD kernels for 4-byte source and destination pixels,
    // which work on whole pixels: output pixel x blends source pixels i0 and i1 (its
    // contributor pair, the second of weight 0 for a single contributor) with weights
    // Weight0[x] and Weight1[x], the same for its three colour bytes; the 4th byte is
    // not blended at all. Padded to whole blocks of BlockPixels outputs with weight-0
    // copies of the last entry.
    //
    // A block whose i0 (i1) lie within BlockPixels source pixels from Base0[b]
    // (Base1[b]) on, always so when magnifying, picks them from one load of the row
    // with a permute, and Lane0[x] (Lane1[x]) holds i0 - Base0[b] (i1 - Base1[b]); a
    // base < 0 marks a block that gathers them from the row, Lane then holding i0 (i1)
    // itself. A row shorter than BlockPixels is read from a copy padded with zeros.
    //
    // The intermediate row holds groups of 4 pixels in 16 bytes: their 4 blue bytes,
    // 4 green, 4 red, then 4 bytes 0xFF, as the byte packs leave them, so that one
    // byte shuffle turns a group into 4 destination pixels.
    struct TColumns32 {
        int32_t BlockPixels = 0;  // 8 (AVX2) or 16 (AVX-512)
        size_t Blocks = 0;        // DstW rounded up to whole blocks, in blocks
        std::vector<int32_t> Lane0, Lane1;
        std::vector<float> Weight0, Weight1;
        std::vector<int32_t> Base0, Base1;
        int32_t SrcW = 0, DstW = 0;
    };

private:
    // Destination rows Y0 .. Y1 - 1 with the row buffers Slots (2 * Padded bytes), Tail
    // (32 bytes) and Floats (SourceBytes floats when some group gathers). Throws nothing.
    void RunRows(int32_t Y0, int32_t Y1, const uint8_t *SrcRow0, ptrdiff_t SrcStride,
                 uint8_t *DstRow0, ptrdiff_t DstStride, uint8_t *Slots, uint8_t *Tail,
                 float *Floats) const noexcept;
    // The same for the 4-byte pixel kernels: Slots holds two intermediate rows of
    // Blocks * BlockPixels * 4 bytes, Tail BlockPixels * 4 bytes.
    void RunRows32(int32_t Y0, int32_t Y1, const uint8_t *SrcRow0, ptrdiff_t SrcStride,
                   uint8_t *DstRow0, ptrdiff_t DstStride, uint8_t *Slots,
                   uint8_t *Tail) const noexcept;

    int32_t FSrcH, FDstH;
    TFastKernels FKernels;
    bool FPixels32 = false;  // 4-byte pixels on the SIMD kernels: FColumns32, not FHorizontal
    THorizontal FHorizontal;
    TColumns32 FColumns32;
    std::vector<TVertical> FVertical;
};
