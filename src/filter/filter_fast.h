// The fast passes of StretchBitmap: private to the filter library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Which row kernels TFastResampler runs.
enum class TFastKernels { Scalar, Avx2 };

bool CpuHasAvx2Fma() noexcept;

// The two passes of one resampling, producing the same bytes as the literal passes,
// in an order that suits the cache: each destination row is blended from one or two
// horizontally resampled rows, and each of those is computed once.
//
// The constructor builds the column and the row tables and throws, before any pixel
// is written, where the literal passes would fail (a scale of 0). Requires
// SrcW, SrcH >= 2 and DstW, DstH >= 1, Channels 1 or 3.
class TFastResampler {
public:
    TFastResampler(int32_t SrcW, int32_t SrcH, int Channels, int32_t DstW, int32_t DstH, float Sx,
                   float Sy, TFastKernels Kernels);

    // Reads the working copy (row r at SrcRow0 + r * SrcStride, exactly SrcW * Channels
    // bytes of it) and writes the destination (row y at DstRow0 + y * DstStride,
    // exactly DstW * Channels bytes of it). Allocates only its row buffers, before the
    // pixel loops.
    void Run(const uint8_t *SrcRow0, ptrdiff_t SrcStride, uint8_t *DstRow0,
             ptrdiff_t DstStride) const;

    // The per-byte horizontal table: output byte k = x * Channels + ch blends the
    // source row's bytes Offset0[k] and Offset1[k]. A single contributor gets a second
    // one with weight 0, which adds an exact +0. Padded to a multiple of Block with
    // weight-0 copies of the last entry, so padding reads nothing new.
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
        size_t Count = 0;                 // DstW * Channels
        size_t Padded = 0;                // Count rounded up to a whole block
        bool Identity = false;            // every column is its own sample with weight 1
        bool AnyGather = false;           // some group gathers
        size_t SourceBytes = 0;           // SrcW * Channels
        size_t TailStart = 0;             // where the copy of the row's tail begins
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

private:
    int32_t FDstH;
    TFastKernels FKernels;
    THorizontal FHorizontal;
    std::vector<TVertical> FVertical;
};
