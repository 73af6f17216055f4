// The fast passes of StretchBitmap and StretchPixels32: tables built once, rows
// blended in cache order, a scalar kernel set and an AVX2/FMA one chosen once per
// call (for 32-bit pixels, whole-pixel AVX2 or AVX-512 kernels), the rows of a large
// destination in two halves on two threads.
//
// Every output byte is ClampToByte(fma(s1, w1, fma(s0, w0, +0))) with the same s and w
// as the literal passes; SIMD lanes compute exactly that (vfmadd rounds once, vmulps
// rounds s0 * w0 once as fma(s0, w0, +0) does, and cvtps2dq rounds to nearest with
// ties to even under the default MXCSR, which StretchBitmapWith and StretchPixels32With
// guarantee). Built with -ffp-contract=off.

#include "filter_fast.h"
#include "filter_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLIMRA_FILTER_X86 1
#endif

namespace {

using THorizontal = TFastResampler::THorizontal;
using TVertical = TFastResampler::TVertical;

// Room the row kernels may use, allocated once before the pixel loops.
struct TRowScratch {
    uint8_t *Tail;  // 32 bytes: the row's last 16 bytes (fewer for a shorter row), then zeros
    float *Floats;  // SourceBytes: the source row as floats
};

struct TKernelSet {
    // Writes Table.Padded bytes of one intermediate row from one source row, reading
    // exactly Table.SourceBytes bytes of it; Table.Fill is OR'ed in.
    void (*Horizontal)(const uint8_t *In, const THorizontal &Table, const TRowScratch &Scratch,
                       uint8_t *Out);
    // Blends the intermediate rows R0 and R1 into Count destination rows that use
    // them both, with weights Rows[g].Weight0 and Weight1: writes exactly N bytes of
    // each, Out[g * OutStride + k] = clamp(fma(R1[k], W1, fma(R0[k], W0, +0))) with
    // byte k % 4 of the little-endian word Fill OR'ed in. May read R0 and R1 up to N
    // rounded up to a whole block.
    void (*Vertical)(const uint8_t *R0, const uint8_t *R1, const TVertical *Rows, size_t Count,
                     uint8_t *Out, ptrdiff_t OutStride, size_t N, uint32_t Fill);
};

// ---- scalar kernels -------------------------------------------------------------
//
// Without a fused multiply-add instruction, double arithmetic is exact here: every
// weight is a multiple of 2^-24 in (0, 1] (1 - |t| of a single |t| < 1, rounded to
// single), so a byte times a weight, a sum rounded to single, and their sum are all
// multiples of 2^-24 below 2^10, at most 34 significant bits. One rounding of the
// exact double result to single is then the fused multiply-add's result.

inline float FirstProduct(uint8_t S, float W)
{
    return static_cast<float>(static_cast<double>(S) * static_cast<double>(W));
}

inline float AddProduct(uint8_t S, float W, float Sum)
{
    return static_cast<float>(static_cast<double>(S) * static_cast<double>(W) +
                              static_cast<double>(Sum));
}

// ClampToByte for the sums that arise (0 <= V <= 2 * 255) under round-to-nearest:
// adding 2^23 rounds V to an integer with ties to even, subtracting it is exact.
inline uint8_t RoundSumToByte(float V)
{
    const float Rounded = (V + 0x1p23f) - 0x1p23f;
    return Rounded >= 255.0f ? 255 : static_cast<uint8_t>(Rounded);
}

// The byte of Fill that output byte K gets: rows start at multiples of 4.
inline uint8_t FillByte(uint32_t Fill, size_t K) { return uint8_t(Fill >> (8 * (K & 3))); }

void HorizontalScalar(const uint8_t *In, const THorizontal &Table, const TRowScratch &,
                      uint8_t *Out)
{
    for (size_t K = 0; K < Table.Padded; ++K) {
        const float Sum = FirstProduct(In[Table.Offset0[K]], Table.Weight0[K]);
        Out[K] = static_cast<uint8_t>(
            RoundSumToByte(AddProduct(In[Table.Offset1[K]], Table.Weight1[K], Sum)) |
            FillByte(Table.Fill, K));
    }
}

void VerticalScalar(const uint8_t *R0, const uint8_t *R1, const TVertical *Rows, size_t Count,
                    uint8_t *Out, ptrdiff_t OutStride, size_t N, uint32_t Fill)
{
    for (size_t G = 0; G < Count; ++G, Out += OutStride) {
        const float W0 = Rows[G].Weight0, W1 = Rows[G].Weight1;
        for (size_t K = 0; K < N; ++K)
            Out[K] = static_cast<uint8_t>(
                RoundSumToByte(AddProduct(R1[K], W1, FirstProduct(R0[K], W0))) | FillByte(Fill, K));
    }
}

constexpr TKernelSet ScalarKernels{HorizontalScalar, VerticalScalar};

// ---- AVX2 + FMA kernels ---------------------------------------------------------

#ifdef GLIMRA_FILTER_X86

#define GLIMRA_AVX2 __attribute__((target("avx2,fma")))

// Four vectors of sums, all in 0 .. 2 * 255, to 32 bytes in order. Rounding to an
// integer is ties to even; the unsigned saturation of the packs then does the rest of
// ClampToByte (values above 255 become 255; there are no negative ones).
GLIMRA_AVX2 inline __m256i PackToBytes(__m256 A, __m256 B, __m256 C, __m256 D)
{
    const __m256i AB = _mm256_packus_epi32(_mm256_cvtps_epi32(A), _mm256_cvtps_epi32(B));
    const __m256i CD = _mm256_packus_epi32(_mm256_cvtps_epi32(C), _mm256_cvtps_epi32(D));
    // Per 128-bit lane the packs interleave groups of four: undo it across lanes.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(AB, CD),
                                       _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

GLIMRA_AVX2 inline __m256 LoadBytesAsFloats(const uint8_t *P)
{
    return _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(P))));
}

GLIMRA_AVX2 void ToFloatAvx2(const uint8_t *In, float *Out, size_t N)
{
    size_t K = 0;
    for (; K + 8 <= N; K += 8)
        _mm256_storeu_ps(Out + K, LoadBytesAsFloats(In + K));
    for (; K < N; ++K)
        Out[K] = static_cast<float>(In[K]);
}

// The horizontal table's arrays as plain pointers, held in locals: the compiler
// cannot know that the byte stores of the row leave the table's fields alone, and
// would load them anew for every group.
struct TTableRefs {
    const int32_t *Offset0, *Offset1;
    const float *Weight0, *Weight1;
    const int32_t *GroupBase;
    const uint8_t *GroupMasks;
    size_t SourceBytes, TailStart;
    const uint8_t *Tail;
    const float *Floats;
};

GLIMRA_AVX2 inline __m256 BlendSamples(__m256 S0, __m256 S1, const TTableRefs &T, size_t K)
{
    const __m256 Sum = _mm256_fmadd_ps(S0, _mm256_loadu_ps(T.Weight0 + K), _mm256_setzero_ps());
    return _mm256_fmadd_ps(S1, _mm256_loadu_ps(T.Weight1 + K), Sum);
}

GLIMRA_AVX2 inline __m256 BytesToFloats(__m128i Bytes)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(Bytes));
}

// Outputs K .. K + 7 from the row converted to floats.
GLIMRA_AVX2 inline __m256 GatherSamples(const TTableRefs &T, size_t K)
{
    const __m256i I0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(T.Offset0 + K));
    const __m256i I1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(T.Offset1 + K));
    return BlendSamples(_mm256_i32gather_ps(T.Floats, I0, 4), _mm256_i32gather_ps(T.Floats, I1, 4),
                        T, K);
}

// Outputs K .. K + 15, one group: two vectors of sums. A 16-byte window that would
// reach past the row's end is read from the copy of the row's tail instead.
GLIMRA_AVX2 inline void BlendGroup(const uint8_t *In, const TTableRefs &T, size_t K, __m256 &Low,
                                   __m256 &High)
{
    const int32_t Base = T.GroupBase[K / 16];
    if (Base >= 0) {
        const uint8_t *From =
            size_t(Base) + 16 <= T.SourceBytes ? In + Base : T.Tail + (size_t(Base) - T.TailStart);
        const __m128i Window = _mm_loadu_si128(reinterpret_cast<const __m128i *>(From));
        const auto *Masks = reinterpret_cast<const __m128i *>(T.GroupMasks + K * 2);
        const __m128i S0 = _mm_shuffle_epi8(Window, _mm_loadu_si128(Masks));
        const __m128i S1 = _mm_shuffle_epi8(Window, _mm_loadu_si128(Masks + 1));
        Low = BlendSamples(BytesToFloats(S0), BytesToFloats(S1), T, K);
        High = BlendSamples(BytesToFloats(_mm_unpackhi_epi64(S0, S0)),
                            BytesToFloats(_mm_unpackhi_epi64(S1, S1)), T, K + 8);
        return;
    }
    Low = GatherSamples(T, K);
    High = GatherSamples(T, K + 8);
}

GLIMRA_AVX2 void HorizontalAvx2(const uint8_t *In, const THorizontal &Table,
                                const TRowScratch &Scratch, uint8_t *Out)
{
    std::memcpy(Scratch.Tail, In + Table.TailStart, Table.SourceBytes - Table.TailStart);
    if (Table.AnyGather)
        ToFloatAvx2(In, Scratch.Floats, Table.SourceBytes);
    const TTableRefs T{Table.Offset0.data(), Table.Offset1.data(),   Table.Weight0.data(),
                       Table.Weight1.data(), Table.GroupBase.data(), Table.GroupMasks.data(),
                       Table.SourceBytes,    Table.TailStart,        Scratch.Tail,
                       Scratch.Floats};
    const size_t Padded = Table.Padded;
    const __m256i Fill = _mm256_set1_epi32(static_cast<int32_t>(Table.Fill));
    for (size_t K = 0; K < Padded; K += 32) {
        __m256 A, B, C, D;
        BlendGroup(In, T, K, A, B);
        BlendGroup(In, T, K + 16, C, D);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + K),
                            _mm256_or_si256(PackToBytes(A, B, C, D), Fill));
    }
}

// 32 bytes of an intermediate row as four vectors of floats.
struct TSamples32 {
    __m256 V[4];
};

GLIMRA_AVX2 inline TSamples32 LoadSamples32(const uint8_t *P)
{
    return {{LoadBytesAsFloats(P), LoadBytesAsFloats(P + 8), LoadBytesAsFloats(P + 16),
             LoadBytesAsFloats(P + 24)}};
}

GLIMRA_AVX2 inline __m256 BlendRow8(__m256 S0, __m256 W0, __m256 S1, __m256 W1)
{
    return _mm256_fmadd_ps(S1, W1, _mm256_fmadd_ps(S0, W0, _mm256_setzero_ps()));
}

// Written out four times rather than looped: a loop over the four vectors is not
// unrolled at -O2 and then keeps them in memory.
GLIMRA_AVX2 inline __m256i BlendRows32(const TSamples32 &S0, __m256 W0, const TSamples32 &S1,
                                       __m256 W1)
{
    return PackToBytes(BlendRow8(S0.V[0], W0, S1.V[0], W1), BlendRow8(S0.V[1], W0, S1.V[1], W1),
                       BlendRow8(S0.V[2], W0, S1.V[2], W1), BlendRow8(S0.V[3], W0, S1.V[3], W1));
}

// Each 32-byte piece of R0 and R1 is converted once and blended into all Count rows.
GLIMRA_AVX2 void VerticalAvx2(const uint8_t *R0, const uint8_t *R1, const TVertical *Rows,
                              size_t Count, uint8_t *Out, ptrdiff_t OutStride, size_t N,
                              uint32_t Fill)
{
    const __m256i FillWords = _mm256_set1_epi32(static_cast<int32_t>(Fill));
    size_t K = 0;
    for (; K + 32 <= N; K += 32) {
        const TSamples32 S0 = LoadSamples32(R0 + K), S1 = LoadSamples32(R1 + K);
        uint8_t *To = Out + K;
        for (size_t G = 0; G < Count; ++G, To += OutStride) {
            const __m256i Bytes = BlendRows32(S0, _mm256_set1_ps(Rows[G].Weight0), S1,
                                              _mm256_set1_ps(Rows[G].Weight1));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(To), _mm256_or_si256(Bytes, FillWords));
        }
    }
    if (K < N) {
        const TSamples32 S0 = LoadSamples32(R0 + K), S1 = LoadSamples32(R1 + K);
        uint8_t *To = Out + K;
        for (size_t G = 0; G < Count; ++G, To += OutStride) {
            alignas(32) uint8_t Tail[32];
            _mm256_store_si256(reinterpret_cast<__m256i *>(Tail),
                               _mm256_or_si256(BlendRows32(S0, _mm256_set1_ps(Rows[G].Weight0), S1,
                                                           _mm256_set1_ps(Rows[G].Weight1)),
                                               FillWords));
            std::memcpy(To, Tail, N - K);
        }
    }
}

constexpr TKernelSet Avx2Kernels{HorizontalAvx2, VerticalAvx2};

#endif

// ---- 4-byte pixel kernels ---------------------------------------------------------
//
// Whole pixels: the horizontal pass picks each output pixel's two source pixels as
// 32-bit words, takes their blue, green and red bytes apart into three vectors of
// floats and blends those; the 4th byte is never blended. The intermediate row keeps
// the colours apart in groups of 4 pixels (see TColumns32), which the byte packs give
// for free, and the vertical pass blends the three colours of those groups and turns
// each group into 4 destination pixels with one byte shuffle, its 4th bytes 0xFF.

using TColumns32 = TFastResampler::TColumns32;

struct TKernelSet32 {
    // Writes Blocks * BlockPixels * 4 bytes of one intermediate row from a source row
    // of Table.SrcW pixels, reading no byte beyond them. Tail: BlockPixels * 4 bytes.
    void (*Horizontal)(const uint8_t *In, const TColumns32 &Table, uint8_t *Tail, uint8_t *Out);
    // Blends the intermediate rows R0 and R1 into Count destination rows that use them
    // both, with weights Rows[g].Weight0 and Weight1: writes exactly DstW pixels of
    // each.
    void (*Vertical)(const uint8_t *R0, const uint8_t *R1, const TVertical *Rows, size_t Count,
                     uint8_t *Out, ptrdiff_t OutStride, int32_t DstW);
    // One destination row whose only contributor is the intermediate row R, weight 1.
    void (*Copy)(const uint8_t *R, uint8_t *Out, int32_t DstW);
};

// The row itself, or for a row shorter than a block a copy of it padded with zeros,
// so that a block's load of BlockPixels pixels stays within what may be read.
inline const uint8_t *WindowRow(const uint8_t *In, const TColumns32 &Table, uint8_t *Tail)
{
    if (Table.SrcW >= Table.BlockPixels)
        return In;
    std::memset(Tail, 0, size_t(Table.BlockPixels) * 4);
    std::memcpy(Tail, In, size_t(Table.SrcW) * 4);
    return Tail;
}

#ifdef GLIMRA_FILTER_X86

// Byte Ch of each 32-bit word, zero-extended to the word.
GLIMRA_AVX2 inline __m256i WordByteMask256(int Ch)
{
    return _mm256_setr_epi8(char(Ch), -1, -1, -1, char(4 + Ch), -1, -1, -1, char(8 + Ch), -1, -1,
                            -1, char(12 + Ch), -1, -1, -1, char(Ch), -1, -1, -1, char(4 + Ch), -1,
                            -1, -1, char(8 + Ch), -1, -1, -1, char(12 + Ch), -1, -1, -1);
}

// Byte Ch of each group of 4 bytes of a 16-byte group (4 pixels' worth of one colour),
// zero-extended: byte 4 * Ch + k to word k.
GLIMRA_AVX2 inline __m256i GroupColourMask256(int Ch)
{
    const char B = char(4 * Ch);
    return _mm256_setr_epi8(B, -1, -1, -1, char(B + 1), -1, -1, -1, char(B + 2), -1, -1, -1,
                            char(B + 3), -1, -1, -1, B, -1, -1, -1, char(B + 1), -1, -1, -1,
                            char(B + 2), -1, -1, -1, char(B + 3), -1, -1, -1);
}

// A group (4 blue, 4 green, 4 red, 4 x 0xFF) to 4 pixels.
GLIMRA_AVX2 inline __m256i InterleaveMask256()
{
    return _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                            9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
}

// Sums of blue, green and red, all in 0 .. 2 * 255, rounded (ties to even) and
// saturated to bytes as groups: the unsigned packs do the rest of ClampToByte.
GLIMRA_AVX2 inline __m256i PackGroups256(__m256 B, __m256 G, __m256 R)
{
    const __m256i BG = _mm256_packus_epi32(_mm256_cvtps_epi32(B), _mm256_cvtps_epi32(G));
    const __m256i R1 = _mm256_packus_epi32(_mm256_cvtps_epi32(R), _mm256_set1_epi32(255));
    return _mm256_packus_epi16(BG, R1);
}

GLIMRA_AVX2 inline __m256 ColourOf256(__m256i Words, __m256i Mask)
{
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(Words, Mask));
}

GLIMRA_AVX2 inline __m256 Blend256(__m256 S0, __m256 W0, __m256 S1, __m256 W1)
{
    // mul rounds the product once, as fma(S0, W0, +0) does: the sums are never -0.
    return _mm256_fmadd_ps(S1, W1, _mm256_mul_ps(S0, W0));
}

// The 8 source pixels of lanes Lane from the window at Base, or gathered.
GLIMRA_AVX2 inline __m256i PickPixels256(const uint8_t *Row, int32_t Base, const int32_t *Lane)
{
    const __m256i Index = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Lane));
    if (Base >= 0)
        return _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Row + size_t(Base) * 4)), Index);
    return _mm256_i32gather_epi32(reinterpret_cast<const int *>(Row), Index, 4);
}

GLIMRA_AVX2 void Horizontal32Avx2(const uint8_t *In, const TColumns32 &Table, uint8_t *Tail,
                                  uint8_t *Out)
{
    const uint8_t *Row = WindowRow(In, Table, Tail);
    const int32_t *Lane0 = Table.Lane0.data(), *Lane1 = Table.Lane1.data();
    const float *Weight0 = Table.Weight0.data(), *Weight1 = Table.Weight1.data();
    const int32_t *Base0 = Table.Base0.data(), *Base1 = Table.Base1.data();
    const __m256i MB = WordByteMask256(0), MG = WordByteMask256(1), MR = WordByteMask256(2);
    const size_t Blocks = Table.Blocks;
    for (size_t B = 0; B < Blocks; ++B) {
        const size_t X = B * 8;
        const __m256i P0 = PickPixels256(Row, Base0[B], Lane0 + X);
        const __m256i P1 = PickPixels256(Row, Base1[B], Lane1 + X);
        const __m256 W0 = _mm256_loadu_ps(Weight0 + X), W1 = _mm256_loadu_ps(Weight1 + X);
        const __m256 Blue = Blend256(ColourOf256(P0, MB), W0, ColourOf256(P1, MB), W1);
        const __m256 Green = Blend256(ColourOf256(P0, MG), W0, ColourOf256(P1, MG), W1);
        const __m256 Red = Blend256(ColourOf256(P0, MR), W0, ColourOf256(P1, MR), W1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + X * 4),
                            PackGroups256(Blue, Green, Red));
    }
}

// Lanes 0 .. N - 1 of 8.
GLIMRA_AVX2 inline __m256i FirstLanes256(int32_t N)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(N), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The three colours of one block of two intermediate rows as floats.
struct TBlockSamples256 {
    __m256 B0, G0, R0, B1, G1, R1;
};

GLIMRA_AVX2 inline TBlockSamples256 LoadBlock256(const uint8_t *R0, const uint8_t *R1)
{
    const __m256i MB = GroupColourMask256(0), MG = GroupColourMask256(1),
                  MR = GroupColourMask256(2);
    const __m256i V0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(R0));
    const __m256i V1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(R1));
    return {ColourOf256(V0, MB), ColourOf256(V0, MG), ColourOf256(V0, MR),
            ColourOf256(V1, MB), ColourOf256(V1, MG), ColourOf256(V1, MR)};
}

GLIMRA_AVX2 inline __m256i BlendBlock256(const TBlockSamples256 &S, __m256 W0, __m256 W1,
                                         __m256i Interleave)
{
    return _mm256_shuffle_epi8(PackGroups256(Blend256(S.B0, W0, S.B1, W1),
                                             Blend256(S.G0, W0, S.G1, W1),
                                             Blend256(S.R0, W0, S.R1, W1)),
                               Interleave);
}

// Pixels X .. X + 7 of a destination row, of which the row has DstW.
GLIMRA_AVX2 inline void StoreBlock256(uint8_t *Row, int32_t X, int32_t DstW, __m256i Pixels)
{
    if (X + 8 <= DstW)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(Row + ptrdiff_t(X) * 4), Pixels);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int *>(Row + ptrdiff_t(X) * 4),
                               FirstLanes256(DstW - X), Pixels);
}

// Destination rows that blend the same two intermediate rows are written this many
// at a time: each block of samples is converted once for them, and the stores run
// along that many rows side by side. Stores that go down a column of up to 64 rows,
// or samples kept as floats for a whole row, cost more.
constexpr size_t RowGroup = 8;
// The hardware fetches the lines ahead of one stream of stores, not of eight: each row
// has the line this many bytes ahead of its store fetched for writing. Prefetches do
// not fault, also past the end of the destination.
constexpr ptrdiff_t StoreAhead = 1024;

GLIMRA_AVX2 void Vertical32Avx2(const uint8_t *R0, const uint8_t *R1, const TVertical *Rows,
                                size_t Count, uint8_t *Out, ptrdiff_t OutStride, int32_t DstW)
{
    const __m256i Interleave = InterleaveMask256();
    for (size_t G0 = 0; G0 < Count; G0 += RowGroup) {
        const size_t G1 = std::min(Count, G0 + RowGroup);
        for (int32_t X = 0; X < DstW; X += 8) {
            const TBlockSamples256 S = LoadBlock256(R0 + ptrdiff_t(X) * 4, R1 + ptrdiff_t(X) * 4);
            uint8_t *To = Out + ptrdiff_t(G0) * OutStride;
            for (size_t G = G0; G < G1; ++G, To += OutStride) {
                // Without PREFETCHW, which not every AVX2 processor has, a plain prefetch.
                if ((X & 15) == 0)
                    _mm_prefetch(reinterpret_cast<const char *>(To + ptrdiff_t(X) * 4 + StoreAhead),
                                 _MM_HINT_T0);
                StoreBlock256(To, X, DstW,
                              BlendBlock256(S, _mm256_set1_ps(Rows[G].Weight0),
                                            _mm256_set1_ps(Rows[G].Weight1), Interleave));
            }
        }
    }
}

GLIMRA_AVX2 void Copy32Avx2(const uint8_t *R, uint8_t *Out, int32_t DstW)
{
    const __m256i Interleave = InterleaveMask256();
    int32_t X = 0;
    for (; X + 8 <= DstW; X += 8)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(Out + X * 4),
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(R + X * 4)),
                                Interleave));
    if (X < DstW)
        _mm256_maskstore_epi32(
            reinterpret_cast<int *>(Out + X * 4), FirstLanes256(DstW - X),
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(R + X * 4)),
                                Interleave));
}

#undef GLIMRA_AVX2

constexpr TKernelSet32 Avx2Kernels32{Horizontal32Avx2, Vertical32Avx2, Copy32Avx2};

// The same with 512-bit vectors: blocks of 16 pixels, the groups of 4 as above (the
// byte shuffles and packs work on each 128-bit quarter alone).

#define GLIMRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2,fma,prfchw")))

// GCC 12's AVX-512 intrinsics start many results from an undefined vector, which it
// then reports as uninitialized where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The same 16 bytes in each quarter.
GLIMRA_AVX512 inline __m512i EachQuarter(const uint8_t (&Bytes)[16])
{
    int32_t W[4];
    std::memcpy(W, Bytes, 16);
    return _mm512_set4_epi32(W[3], W[2], W[1], W[0]);
}

constexpr uint8_t Z = 0x80;  // a shuffle index that gives 0

GLIMRA_AVX512 inline __m512i WordByteMask512(int Ch)
{
    const auto C = uint8_t(Ch);
    const uint8_t Mask[16] = {
        C, Z, Z, Z, uint8_t(4 + C), Z, Z, Z, uint8_t(8 + C), Z, Z, Z, uint8_t(12 + C), Z, Z, Z};
    return EachQuarter(Mask);
}

GLIMRA_AVX512 inline __m512i GroupColourMask512(int Ch)
{
    const auto B = uint8_t(4 * Ch);
    const uint8_t Mask[16] = {
        B, Z, Z, Z, uint8_t(B + 1), Z, Z, Z, uint8_t(B + 2), Z, Z, Z, uint8_t(B + 3), Z, Z, Z};
    return EachQuarter(Mask);
}

GLIMRA_AVX512 inline __m512i InterleaveMask512()
{
    const uint8_t Mask[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    return EachQuarter(Mask);
}

GLIMRA_AVX512 inline __m512i PackGroups512(__m512 B, __m512 G, __m512 R)
{
    const __m512i BG = _mm512_packus_epi32(_mm512_cvtps_epi32(B), _mm512_cvtps_epi32(G));
    const __m512i R1 = _mm512_packus_epi32(_mm512_cvtps_epi32(R), _mm512_set1_epi32(255));
    return _mm512_packus_epi16(BG, R1);
}

GLIMRA_AVX512 inline __m512 ColourOf512(__m512i Words, __m512i Mask)
{
    return _mm512_cvtepi32_ps(_mm512_shuffle_epi8(Words, Mask));
}

GLIMRA_AVX512 inline __m512 Blend512(__m512 S0, __m512 W0, __m512 S1, __m512 W1)
{
    return _mm512_fmadd_ps(S1, W1, _mm512_mul_ps(S0, W0));
}

GLIMRA_AVX512 inline __m512i PickPixels512(const uint8_t *Row, int32_t Base, const int32_t *Lane)
{
    const __m512i Index = _mm512_loadu_si512(Lane);
    if (Base >= 0)
        return _mm512_permutexvar_epi32(Index, _mm512_loadu_si512(Row + size_t(Base) * 4));
    return _mm512_i32gather_epi32(Index, Row, 4);
}

GLIMRA_AVX512 void Horizontal32Avx512(const uint8_t *In, const TColumns32 &Table, uint8_t *Tail,
                                      uint8_t *Out)
{
    const uint8_t *Row = WindowRow(In, Table, Tail);
    const int32_t *Lane0 = Table.Lane0.data(), *Lane1 = Table.Lane1.data();
    const float *Weight0 = Table.Weight0.data(), *Weight1 = Table.Weight1.data();
    const int32_t *Base0 = Table.Base0.data(), *Base1 = Table.Base1.data();
    const __m512i MB = WordByteMask512(0), MG = WordByteMask512(1), MR = WordByteMask512(2);
    const size_t Blocks = Table.Blocks;
    for (size_t B = 0; B < Blocks; ++B) {
        const size_t X = B * 16;
        const __m512i P0 = PickPixels512(Row, Base0[B], Lane0 + X);
        const __m512i P1 = PickPixels512(Row, Base1[B], Lane1 + X);
        const __m512 W0 = _mm512_loadu_ps(Weight0 + X), W1 = _mm512_loadu_ps(Weight1 + X);
        const __m512 Blue = Blend512(ColourOf512(P0, MB), W0, ColourOf512(P1, MB), W1);
        const __m512 Green = Blend512(ColourOf512(P0, MG), W0, ColourOf512(P1, MG), W1);
        const __m512 Red = Blend512(ColourOf512(P0, MR), W0, ColourOf512(P1, MR), W1);
        _mm512_storeu_si512(Out + X * 4, PackGroups512(Blue, Green, Red));
    }
}

struct TBlockSamples512 {
    __m512 B0, G0, R0, B1, G1, R1;
};

GLIMRA_AVX512 inline TBlockSamples512 LoadBlock512(const uint8_t *R0, const uint8_t *R1)
{
    const __m512i MB = GroupColourMask512(0), MG = GroupColourMask512(1),
                  MR = GroupColourMask512(2);
    const __m512i V0 = _mm512_loadu_si512(R0), V1 = _mm512_loadu_si512(R1);
    return {ColourOf512(V0, MB), ColourOf512(V0, MG), ColourOf512(V0, MR),
            ColourOf512(V1, MB), ColourOf512(V1, MG), ColourOf512(V1, MR)};
}

GLIMRA_AVX512 inline __m512i BlendBlock512(const TBlockSamples512 &S, __m512 W0, __m512 W1,
                                           __m512i Interleave)
{
    return _mm512_shuffle_epi8(PackGroups512(Blend512(S.B0, W0, S.B1, W1),
                                             Blend512(S.G0, W0, S.G1, W1),
                                             Blend512(S.R0, W0, S.R1, W1)),
                               Interleave);
}

GLIMRA_AVX512 inline void StoreBlock512(uint8_t *Row, int32_t X, int32_t DstW, __m512i Pixels)
{
    if (X + 16 <= DstW)
        _mm512_storeu_si512(Row + ptrdiff_t(X) * 4, Pixels);
    else
        _mm512_mask_storeu_epi32(Row + ptrdiff_t(X) * 4,
                                 static_cast<__mmask16>((1u << (DstW - X)) - 1), Pixels);
}

GLIMRA_AVX512 void Vertical32Avx512(const uint8_t *R0, const uint8_t *R1, const TVertical *Rows,
                                    size_t Count, uint8_t *Out, ptrdiff_t OutStride, int32_t DstW)
{
    const __m512i Interleave = InterleaveMask512();
    for (size_t G0 = 0; G0 < Count; G0 += RowGroup) {
        const size_t G1 = std::min(Count, G0 + RowGroup);
        for (int32_t X = 0; X < DstW; X += 16) {
            const TBlockSamples512 S = LoadBlock512(R0 + ptrdiff_t(X) * 4, R1 + ptrdiff_t(X) * 4);
            uint8_t *To = Out + ptrdiff_t(G0) * OutStride;
            for (size_t G = G0; G < G1; ++G, To += OutStride) {
                _m_prefetchw(To + ptrdiff_t(X) * 4 + StoreAhead);
                StoreBlock512(To, X, DstW,
                              BlendBlock512(S, _mm512_set1_ps(Rows[G].Weight0),
                                            _mm512_set1_ps(Rows[G].Weight1), Interleave));
            }
        }
    }
}

GLIMRA_AVX512 void Copy32Avx512(const uint8_t *R, uint8_t *Out, int32_t DstW)
{
    const __m512i Interleave = InterleaveMask512();
    for (int32_t X = 0; X < DstW; X += 16)
        StoreBlock512(Out, X, DstW,
                      _mm512_shuffle_epi8(_mm512_loadu_si512(R + ptrdiff_t(X) * 4), Interleave));
}

#pragma GCC diagnostic pop

#undef GLIMRA_AVX512

constexpr TKernelSet32 Avx512Kernels32{Horizontal32Avx512, Vertical32Avx512, Copy32Avx512};

#endif

size_t RoundUpToBlock(size_t N)
{
    return (N + TFastResampler::Block - 1) / TFastResampler::Block * TFastResampler::Block;
}

// The whole-pixel column table (see TColumns32) of blocks of BlockPixels outputs.
void BuildColumns32(const std::vector<TContributorPair> &Columns, int32_t SrcW, int32_t DstW,
                    int32_t BlockPixels, TColumns32 &T)
{
    T.BlockPixels = BlockPixels;
    T.SrcW = SrcW;
    T.DstW = DstW;
    T.Blocks = (size_t(DstW) + size_t(BlockPixels) - 1) / size_t(BlockPixels);
    const size_t Pixels = T.Blocks * size_t(BlockPixels);
    T.Lane0.resize(Pixels);
    T.Lane1.resize(Pixels);
    T.Weight0.assign(Pixels, 0.0f);
    T.Weight1.assign(Pixels, 0.0f);
    T.Base0.resize(T.Blocks);
    T.Base1.resize(T.Blocks);
    for (int32_t X = 0; X < DstW; ++X) {
        const TContributorPair &P = Columns[X];
        T.Lane0[X] = P.Index0;
        T.Lane1[X] = P.Index1;
        T.Weight0[X] = P.Weight0;
        T.Weight1[X] = P.Weight1;
    }
    for (size_t X = size_t(DstW); X < Pixels; ++X) {
        T.Lane0[X] = T.Lane0[DstW - 1];
        T.Lane1[X] = T.Lane1[DstW - 1];
    }
    const auto Window = [&](std::vector<int32_t> &Lane, size_t B) -> int32_t {
        const auto First = Lane.begin() + ptrdiff_t(B) * BlockPixels;
        const auto [Low, High] = std::minmax_element(First, First + BlockPixels);
        if (*High - *Low >= BlockPixels)
            return -1;
        // A short row is read from its padded copy, from pixel 0 on.
        const int32_t Base = SrcW >= BlockPixels ? std::min(*Low, SrcW - BlockPixels) : 0;
        std::for_each(First, First + BlockPixels, [Base](int32_t &I) { I -= Base; });
        return Base;
    };
    for (size_t B = 0; B < T.Blocks; ++B) {
        T.Base0[B] = Window(T.Lane0, B);
        T.Base1[B] = Window(T.Lane1, B);
    }
}

}  // namespace

bool CpuHasAvx2Fma() noexcept
{
#ifdef GLIMRA_FILTER_X86
    static const bool Has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return Has;
#else
    return false;
#endif
}

bool CpuHasAvx512() noexcept
{
#ifdef GLIMRA_FILTER_X86
    // Every processor with AVX-512 has PREFETCHW as well.
    static const bool Has = CpuHasAvx2Fma() && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl");
    return Has;
#else
    return false;
#endif
}

TFastResampler::TFastResampler(int32_t SrcW, int32_t SrcH, int SrcPixelBytes, int DstPixelBytes,
                               int32_t DstW, int32_t DstH, float Sx, float Sy, TFastKernels Kernels)
    : FSrcH(SrcH), FDstH(DstH), FKernels(Kernels)
{
    const auto Colour = [](int Bytes) { return Bytes == 3 || Bytes == 4; };
    const bool Indexed = SrcPixelBytes == 1 && DstPixelBytes == 1;
    if (SrcW < 2 || SrcH < 2 || DstW < 1 || DstH < 1 ||
        !(Indexed || (Colour(SrcPixelBytes) && Colour(DstPixelBytes))))
        throw std::invalid_argument("Resampler geometry");
    if (Kernels == TFastKernels::Avx512 && !CpuHasAvx512())
        FKernels = TFastKernels::Avx2;
    if (FKernels == TFastKernels::Avx2 && !CpuHasAvx2Fma())
        FKernels = TFastKernels::Scalar;
    const int Channels = Indexed ? 1 : 3;
    FPixels32 = FKernels != TFastKernels::Scalar && SrcPixelBytes == 4 && DstPixelBytes == 4;

    if (FPixels32) {
        FHorizontal.Count = size_t(DstW) * 4;
        FHorizontal.SourceBytes = size_t(SrcW) * 4;
        BuildColumns32(BuildContributorPairs(DstW, Sx, SrcW), SrcW, DstW,
                       FKernels == TFastKernels::Avx512 ? 16 : 8, FColumns32);
    } else {
        const std::vector<TContributorPair> Columns = BuildContributorPairs(DstW, Sx, SrcW);
        THorizontal &H = FHorizontal;
        H.SourceBytes = size_t(SrcW) * size_t(SrcPixelBytes);
        H.TailStart = H.SourceBytes > 16 ? H.SourceBytes - 16 : 0;
        H.Count = size_t(DstW) * size_t(DstPixelBytes);
        H.Padded = RoundUpToBlock(H.Count);
        H.Fill = DstPixelBytes == 4 ? 0xFF000000u : 0u;
        H.Offset0.resize(H.Padded);
        H.Offset1.resize(H.Padded);
        H.Weight0.assign(H.Padded, 0.0f);
        H.Weight1.assign(H.Padded, 0.0f);
        H.Identity = DstW == SrcW && DstPixelBytes == SrcPixelBytes;
        for (int32_t X = 0; X < DstW; ++X) {
            const TContributorPair &P = Columns[X];
            H.Identity = H.Identity && P.Count == 1 && P.Index0 == X && P.Weight0 == 1.0f;
            const size_t Pixel = size_t(X) * size_t(DstPixelBytes);
            for (int Ch = 0; Ch < Channels; ++Ch) {
                const size_t K = Pixel + size_t(Ch);
                H.Offset0[K] = P.Index0 * SrcPixelBytes + Ch;
                H.Offset1[K] = P.Index1 * SrcPixelBytes + Ch;
                H.Weight0[K] = P.Weight0;
                H.Weight1[K] = P.Weight1;
            }
            // The 4th byte: weight 0 (set above) at the red byte's offsets.
            if (DstPixelBytes == 4) {
                H.Offset0[Pixel + 3] = H.Offset0[Pixel + 2];
                H.Offset1[Pixel + 3] = H.Offset1[Pixel + 2];
            }
        }
        for (size_t K = H.Count; K < H.Padded; ++K) {
            H.Offset0[K] = H.Offset0[H.Count - 1];
            H.Offset1[K] = H.Offset1[H.Count - 1];
        }

        const size_t Groups = H.Padded / 16;
        H.GroupBase.resize(Groups);
        H.GroupMasks.resize(Groups * 32);
        for (size_t G = 0; G < Groups; ++G) {
            const auto First0 = H.Offset0.begin() + ptrdiff_t(G * 16),
                       First1 = H.Offset1.begin() + ptrdiff_t(G * 16);
            const int32_t Low = std::min(*std::min_element(First0, First0 + 16),
                                         *std::min_element(First1, First1 + 16));
            const int32_t High = std::max(*std::max_element(First0, First0 + 16),
                                          *std::max_element(First1, First1 + 16));
            if (High - Low >= 16) {
                H.GroupBase[G] = -1;
                H.AnyGather = true;
                continue;
            }
            H.GroupBase[G] = Low;
            for (size_t I = 0; I < 16; ++I) {
                H.GroupMasks[G * 32 + I] = static_cast<uint8_t>(First0[ptrdiff_t(I)] - Low);
                H.GroupMasks[G * 32 + 16 + I] = static_cast<uint8_t>(First1[ptrdiff_t(I)] - Low);
            }
        }
    }

    const std::vector<TContributorPair> Rows = BuildContributorPairs(DstH, Sy, SrcH);
    FVertical.resize(size_t(DstH));
    for (int32_t Y = 0; Y < DstH; ++Y) {
        const TContributorPair &P = Rows[Y];
        FVertical[Y] =
            TVertical{P.Index0, P.Index1, P.Weight0, P.Weight1, P.Count == 1 && P.Weight0 == 1.0f};
    }
}

void TFastResampler::Run(const uint8_t *SrcRow0, ptrdiff_t SrcStride, uint8_t *DstRow0,
                         ptrdiff_t DstStride, size_t SplitBytes) const
{
    const THorizontal &H = FHorizontal;
    const bool Split = FDstH >= 2 && H.Count * size_t(FDstH) >= SplitBytes;
    const int Parts = Split ? 2 : 1;

    // Every part's row buffers are allocated here, before any pixel is written and
    // before the second thread starts: a part that runs cannot fail. Per part: two
    // intermediate rows, each padded to whole blocks, which the row kernels may read
    // and write; a tail of one block; the source row as floats when some group gathers.
    const size_t RowBytes =
        FPixels32 ? FColumns32.Blocks * size_t(FColumns32.BlockPixels) * 4 : H.Padded;
    const size_t TailBytes = FPixels32 ? size_t(FColumns32.BlockPixels) * 4 : 32;
    const size_t PartBytes = 2 * RowBytes + TailBytes;
    const size_t FloatCount = !FPixels32 && H.AnyGather ? H.SourceBytes : 0;
    std::vector<uint8_t> Slots(size_t(Parts) * PartBytes);
    std::vector<float> Floats(size_t(Parts) * FloatCount);
    const auto Part = [&](int P, int32_t Y0, int32_t Y1) {
        uint8_t *Own = Slots.data() + size_t(P) * PartBytes;
        if (FPixels32)
            RunRows32(Y0, Y1, SrcRow0, SrcStride, DstRow0, DstStride, Own, Own + 2 * RowBytes);
        else
            RunRows(Y0, Y1, SrcRow0, SrcStride, DstRow0, DstStride, Own, Own + 2 * RowBytes,
                    Floats.data() + size_t(P) * FloatCount);
    };

    if (!Split) {
        Part(0, 0, FDstH);
        return;
    }
    // The rows are halved: either half reads about half of the source rows. The new
    // thread starts with this thread's floating-point environment, whose rounding to
    // nearest the callers set.
    const int32_t Middle = FDstH / 2;
    std::thread Second;
    try {
        Second = std::thread(Part, 1, Middle, FDstH);
    } catch (...) {
        // No thread to be had: the second half runs after the first.
    }
    Part(0, 0, Middle);
    if (Second.joinable())
        Second.join();
    else
        Part(1, Middle, FDstH);
}

void TFastResampler::RunRows(int32_t Y0, int32_t Y1, const uint8_t *SrcRow0, ptrdiff_t SrcStride,
                             uint8_t *DstRow0, ptrdiff_t DstStride, uint8_t *Slots, uint8_t *Tail,
                             float *Floats) const noexcept
{
    TKernelSet Kernels = ScalarKernels;
#ifdef GLIMRA_FILTER_X86
    // The bytewise passes have no 512-bit kernels.
    if (FKernels != TFastKernels::Scalar)
        Kernels = Avx2Kernels;
#endif
    const THorizontal &H = FHorizontal;

    // Two intermediate rows are enough: destination rows need source rows in
    // ascending order, so the row the next destination row still needs is kept.
    uint8_t *Slot[2] = {Slots, Slots + H.Padded};
    int32_t Tag[2] = {-1, -1};
    const TRowScratch Scratch{Tail, Floats};

    auto Fetch = [&](int32_t Row, int32_t KeepRow) -> const uint8_t * {
        for (int S = 0; S < 2; ++S)
            if (Tag[S] == Row)
                return Slot[S];
        const int S = Tag[0] == KeepRow ? 1 : 0;
        const uint8_t *In = SrcRow0 + ptrdiff_t(Row) * SrcStride;
        if (H.Identity) {
            std::memcpy(Slot[S], In, H.SourceBytes);
            // Equal pixel sizes: 4-byte pixels get their 4th byte set.
            for (size_t K = 3; H.Fill != 0 && K < H.Count; K += 4)
                Slot[S][K] = 0xFF;
        } else {
            Kernels.Horizontal(In, H, Scratch, Slot[S]);
        }
        Tag[S] = Row;
        return Slot[S];
    };

    for (int32_t Y = Y0; Y < Y1;) {
        const TVertical &V = FVertical[Y];
        uint8_t *Out = DstRow0 + ptrdiff_t(Y) * DstStride;
        const uint8_t *R0 = Fetch(V.Row0, V.Row1);
        if (V.Copy) {
            // The intermediate row has its 4th bytes set already.
            std::memcpy(Out, R0, H.Count);
            ++Y;
            continue;
        }
        const uint8_t *R1 = Fetch(V.Row1, V.Row0);
        // When magnifying, consecutive destination rows blend the same two rows.
        int32_t Last = Y + 1;
        while (Last < Y1 && !FVertical[Last].Copy && FVertical[Last].Row0 == V.Row0 &&
               FVertical[Last].Row1 == V.Row1)
            ++Last;
        Kernels.Vertical(R0, R1, &V, size_t(Last - Y), Out, DstStride, H.Count, H.Fill);
        Y = Last;
    }
}

void TFastResampler::RunRows32(int32_t Y0, int32_t Y1, const uint8_t *SrcRow0, ptrdiff_t SrcStride,
                               uint8_t *DstRow0, ptrdiff_t DstStride, uint8_t *Slots,
                               uint8_t *Tail) const noexcept
{
#ifdef GLIMRA_FILTER_X86
    const TKernelSet32 Kernels = FKernels == TFastKernels::Avx512 ? Avx512Kernels32 : Avx2Kernels32;
    const TColumns32 &T = FColumns32;
    const size_t RowBytes = T.Blocks * size_t(T.BlockPixels) * 4;

    // As in RunRows: two intermediate rows, the one the next row still needs kept.
    uint8_t *Slot[2] = {Slots, Slots + RowBytes};
    int32_t Tag[2] = {-1, -1};
    auto Fetch = [&](int32_t Row, int32_t KeepRow) -> const uint8_t * {
        for (int S = 0; S < 2; ++S)
            if (Tag[S] == Row)
                return Slot[S];
        const int S = Tag[0] == KeepRow ? 1 : 0;
        Kernels.Horizontal(SrcRow0 + ptrdiff_t(Row) * SrcStride, T, Tail, Slot[S]);
        Tag[S] = Row;
        return Slot[S];
    };

    int32_t Prefetched = -1;
    for (int32_t Y = Y0; Y < Y1;) {
        const TVertical &V = FVertical[Y];
        uint8_t *Out = DstRow0 + ptrdiff_t(Y) * DstStride;
        const uint8_t *R0 = Fetch(V.Row0, V.Row1);
        if (V.Copy) {
            Kernels.Copy(R0, Out, T.DstW);
            ++Y;
            continue;
        }
        const uint8_t *R1 = Fetch(V.Row1, V.Row0);
        int32_t Last = Y + 1;
        while (Last < Y1 && !FVertical[Last].Copy && FVertical[Last].Row0 == V.Row0 &&
               FVertical[Last].Row1 == V.Row1)
            ++Last;
        // The source row after R1 is fetched into the second-level cache while the
        // stores run: read when it is needed, it would wait on memory, as the stores
        // keep the hardware's own prefetching busy.
        if (const int32_t Next = std::max(V.Row0, V.Row1) + 1; Next < FSrcH && Next != Prefetched) {
            const uint8_t *From = SrcRow0 + ptrdiff_t(Next) * SrcStride;
            for (size_t Byte = 0; Byte < size_t(T.SrcW) * 4; Byte += 64)
                _mm_prefetch(reinterpret_cast<const char *>(From + Byte), _MM_HINT_T1);
            Prefetched = Next;
        }
        Kernels.Vertical(R0, R1, &V, size_t(Last - Y), Out, DstStride, T.DstW);
        Y = Last;
    }
#else
    // FPixels32 is never set without the SIMD kernels.
    (void)Y0, (void)Y1, (void)SrcRow0, (void)SrcStride, (void)DstRow0, (void)DstStride, (void)Slots,
        (void)Tail;
#endif
}
