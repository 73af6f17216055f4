// The fast kernels of the colour transforms, in plain C++ and with AVX2, all
// giving the reference's bytes.
//
// The models in linear light repeat the reference's arithmetic: the decoded
// codes and their products with the matrix are tabled (TLinearKernel), the
// three sums are formed in the reference's order, and the encoder compares
// with the exact thresholds instead of evaluating the curve (TEncodeTable).
// Desktop pictures repeat colours, in runs along a row and across the picture:
// a run reuses the pixel before it, and a cache of the colours seen so far
// answers most of the rest.
//
// Built with -ffp-contract=off: no product may be fused into a sum.

#include "ColourViewTables.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define GLIMRA_VIEW_X86 1
#include <immintrin.h>
#endif

namespace view {

namespace {

inline uint32_t *RowOf(uchar *bits, qsizetype bytesPerLine, int y)
{
    return reinterpret_cast<uint32_t *>(bits + qsizetype(y) * bytesPerLine);
}

// ---------------------------------------------------------------------------
// Plain C++
// ---------------------------------------------------------------------------

inline uint32_t EncodeScalar(const TEncodeTable &e, double linear)
{
    const double x = std::clamp(linear, 0.0, 1.0);
    const int b = int(x * EncodeBuckets);
    return uint32_t(e.Code[b] + (x >= e.Next[b] ? 1 : 0));
}

// One 0x00RRGGBB colour to 0xffRRGGBB.
inline uint32_t SeenScalar(const TLinearKernel &k, const TEncodeTable &e, uint32_t colour)
{
    const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    // The half-plane chosen by a select, not a branch: random colours fall on
    // either side.
    const TProductSet &First = k.Sets[0];
    const double Dot = First[0][r].Lane[3] + First[1][g].Lane[3] + First[2][b].Lane[3];
    const TProductSet &P = k.Sets[k.HalfPlanes && !(Dot >= 0)];
    const TProducts &R = P[0][r], &G = P[1][g], &B = P[2][b];
    double S[3];
    for (int i = 0; i < 3; ++i)
        S[i] = R.Lane[i] + G.Lane[i] + B.Lane[i];
    return 0xFF000000u | EncodeScalar(e, S[0]) << 16 | EncodeScalar(e, S[1]) << 8 |
           EncodeScalar(e, S[2]);
}

inline uint32_t InvertColoursScalar(uint32_t p) { return (p ^ 0x00FFFFFFu) | 0xFF000000u; }

inline uint32_t InvertLightnessScalar(uint32_t p)
{
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    // Each channel + Shift lies in 255 - max .. 255 - min.
    // Without branches: colours in a random order would mispredict them.
    const auto Max2 = [](int a, int b) { return a - ((a - b) & ((a - b) >> 31)); };
    const auto Min2 = [](int a, int b) { return b + ((a - b) & ((a - b) >> 31)); };
    const int Max = Max2(Max2(r, g), b), Min = Min2(Min2(r, g), b);
    const int Shift = 255 - Max - Min;
    return 0xFF000000u | uint32_t(r + Shift) << 16 | uint32_t(g + Shift) << 8 | uint32_t(b + Shift);
}

// 128 + 2 (v - 128) clamped to 0..255, for each v.
constexpr std::array<uint8_t, 256> Stretched = [] {
    std::array<uint8_t, 256> T{};
    for (int v = 0; v < 256; ++v)
        T[size_t(v)] = uint8_t(std::clamp(128 + 2 * (v - 128), 0, 255));
    return T;
}();

inline uint32_t MoreContrastScalar(uint32_t p)
{
    return 0xFF000000u | uint32_t(Stretched[p >> 16 & 0xFF]) << 16 |
           uint32_t(Stretched[p >> 8 & 0xFF]) << 8 | Stretched[p & 0xFF];
}

template <class TPixel>
inline void BytesRow(uint32_t *row, int from, int width, TPixel pixel)
{
    for (int x = from; x < width; ++x)
        row[x] = pixel(row[x]);
}

inline void BytesRowScalar(TColours colours, uint32_t *row, int from, int width)
{
    switch (colours) {
    case TColours::InvertColours:
        BytesRow(row, from, width, InvertColoursScalar);
        break;
    case TColours::InvertLightness:
        BytesRow(row, from, width, InvertLightnessScalar);
        break;
    case TColours::MoreContrast:
        BytesRow(row, from, width, MoreContrastScalar);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// AVX2
// ---------------------------------------------------------------------------

#ifdef GLIMRA_VIEW_X86
#define GLIMRA_AVX2 __attribute__((target("avx2")))

// One 0x00RRGGBB colour to 0xffRRGGBB: the three sums and the dot product in the
// four lanes of one vector, then the four encodings at once.
GLIMRA_AVX2 inline uint32_t SeenAvx2(const TLinearKernel &k, const TEncodeTable &e, uint32_t colour)
{
    const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    __m256d S = _mm256_add_pd(
        _mm256_add_pd(_mm256_load_pd(k.Sets[0][0][r].Lane), _mm256_load_pd(k.Sets[0][1][g].Lane)),
        _mm256_load_pd(k.Sets[0][2][b].Lane));
    const __m256d Zero = _mm256_setzero_pd();
    if (k.HalfPlanes) {
        const __m256d S2 = _mm256_add_pd(_mm256_add_pd(_mm256_load_pd(k.Sets[1][0][r].Lane),
                                                       _mm256_load_pd(k.Sets[1][1][g].Lane)),
                                         _mm256_load_pd(k.Sets[1][2][b].Lane));
        const __m256d OnFirst = _mm256_permute4x64_pd(_mm256_cmp_pd(S, Zero, _CMP_GE_OQ), 0xFF);
        S = _mm256_blendv_pd(S2, S, OnFirst);
    }
    const __m256d X = _mm256_max_pd(_mm256_min_pd(S, _mm256_set1_pd(1.0)), Zero);
    const __m128i Bucket = _mm256_cvttpd_epi32(_mm256_mul_pd(X, _mm256_set1_pd(EncodeBuckets)));
    // The masked gathers, all lanes on, with defined fall-backs.
    const __m128i Code =
        _mm_mask_i32gather_epi32(_mm_setzero_si128(), e.Code.data(), Bucket, _mm_set1_epi32(-1), 4);
    const __m256d Next = _mm256_mask_i32gather_pd(Zero, e.Next.data(), Bucket,
                                                  _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
    const __m256i Above = _mm256_castpd_si256(_mm256_cmp_pd(X, Next, _CMP_GE_OQ));
    const __m128i Above32 = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(Above, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
    const __m128i Codes = _mm_sub_epi32(Code, Above32);
    // Lanes R, G, B to the bytes B, G, R.
    const __m128i Bytes = _mm_shuffle_epi8(
        Codes, _mm_setr_epi8(8, 4, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    return 0xFF000000u | uint32_t(_mm_cvtsi128_si32(Bytes));
}

GLIMRA_AVX2 inline __m256i InvertLightnessAvx2(__m256i p)
{
    const __m256i Colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i V = _mm256_and_si256(p, Colour);
    const __m256i VHigh = _mm256_or_si256(p, _mm256_set1_epi32(int(0xFF000000u)));
    // Byte 0 of each pixel: the max (min) of its bytes 0, 1 and 2; the others
    // are zero (0xFF) for the max (min) and drop out.
    const __m256i Max =
        _mm256_max_epu8(_mm256_max_epu8(V, _mm256_srli_epi32(V, 8)), _mm256_srli_epi32(V, 16));
    const __m256i Min = _mm256_min_epu8(_mm256_min_epu8(VHigh, _mm256_srli_epi32(VHigh, 8)),
                                        _mm256_srli_epi32(VHigh, 16));
    const __m256i Spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,
                                            0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    const __m256i MaxB = _mm256_shuffle_epi8(Max, Spread);
    const __m256i MinB = _mm256_shuffle_epi8(Min, Spread);
    // (v - min) + (255 - max): both parts >= 0 and their sum <= 255 - min.
    const __m256i Out = _mm256_add_epi8(_mm256_sub_epi8(V, MinB), _mm256_xor_si256(MaxB, Colour));
    return _mm256_or_si256(Out, _mm256_set1_epi32(int(0xFF000000u)));
}

GLIMRA_AVX2 inline __m256i MoreContrastAvx2(__m256i p)
{
    // 128 + 2 (v - 128) clamped: v + (v - 128) saturated above for v >= 128, v -
    // (128 - v) saturated below for v < 128; each unsaturated part is 0 on the
    // other side.
    const __m256i Half = _mm256_set1_epi8(char(128));
    const __m256i Up = _mm256_adds_epu8(p, _mm256_subs_epu8(p, Half));
    const __m256i Out = _mm256_subs_epu8(Up, _mm256_subs_epu8(Half, p));
    return _mm256_or_si256(Out, _mm256_set1_epi32(int(0xFF000000u)));
}

// The whole groups of 8 pixels of a row; returns where the rest begins.
template <TColours Colours>
GLIMRA_AVX2 inline int BytesRowAvx2(uint32_t *row, int width)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        auto *At = reinterpret_cast<__m256i *>(row + x);
        const __m256i P = _mm256_loadu_si256(At);
        __m256i Out;
        if constexpr (Colours == TColours::InvertColours)
            Out = _mm256_or_si256(_mm256_xor_si256(P, _mm256_set1_epi32(0x00FFFFFF)),
                                  _mm256_set1_epi32(int(0xFF000000u)));
        else if constexpr (Colours == TColours::InvertLightness)
            Out = InvertLightnessAvx2(P);
        else
            Out = MoreContrastAvx2(P);
        _mm256_storeu_si256(At, Out);
    }
    return x;
}
#endif

}  // namespace

bool CpuHasAvx2() noexcept
{
#ifdef GLIMRA_VIEW_X86
    static const bool Has = __builtin_cpu_supports("avx2");
    return Has;
#else
    return false;
#endif
}

void LinearRowsScalar(const TLinearKernel &kernel, TColourCache &cache, uchar *bits,
                      qsizetype bytesPerLine, int width, int height)
{
    const TEncodeTable &E = EncodeTable();
    uint32_t *Keys = cache.Keys.data(), *Values = cache.Values.data();
    constexpr uint64_t Colours = 0x00FFFFFF00FFFFFFull;
    for (int y = 0; y < height; ++y) {
        uint32_t *Row = RowOf(bits, bytesPerLine, y);
        uint32_t Last = TColourCache::Empty, LastSeen = 0;
        int x = 0;
        while (x < width) {
            // Four pixels of the last colour at once, as two pairs; otherwise those
            // four one by one.
            int End = width;
            if (x + 4 <= width) {
                uint64_t Pairs[2];
                std::memcpy(Pairs, Row + x, sizeof Pairs);
                const uint64_t Twice = uint64_t(Last) << 32 | Last;
                if (((Pairs[0] & Colours) == Twice) & ((Pairs[1] & Colours) == Twice)) {
                    const uint64_t Seen = uint64_t(LastSeen) << 32 | LastSeen;
                    const uint64_t Out[2] = {Seen, Seen};
                    std::memcpy(Row + x, Out, sizeof Out);
                    x += 4;
                    continue;
                }
                End = x + 4;
            }
            for (; x < End; ++x) {
                const uint32_t Colour = Row[x] & 0x00FFFFFFu;
                if (Colour != Last) {
                    const uint32_t Slot = TColourCache::Slot(Colour);
                    if (Keys[Slot] != Colour) {
                        Keys[Slot] = Colour;
                        Values[Slot] = SeenScalar(kernel, E, Colour);
                    }
                    Last = Colour;
                    LastSeen = Values[Slot];
                }
                Row[x] = LastSeen;
            }
        }
    }
}

void BytesRowsScalar(TColours colours, uchar *bits, qsizetype bytesPerLine, int width, int height)
{
    for (int y = 0; y < height; ++y)
        BytesRowScalar(colours, RowOf(bits, bytesPerLine, y), 0, width);
}

#ifdef GLIMRA_VIEW_X86

GLIMRA_AVX2 void LinearRowsAvx2(const TLinearKernel &kernel, TColourCache &cache, uchar *bits,
                                qsizetype bytesPerLine, int width, int height)
{
    const TEncodeTable &E = EncodeTable();
    uint32_t *Keys = cache.Keys.data(), *Values = cache.Values.data();
    const __m256i Colours = _mm256_set1_epi32(0x00FFFFFF);
    for (int y = 0; y < height; ++y) {
        uint32_t *Row = RowOf(bits, bytesPerLine, y);
        uint32_t Last = TColourCache::Empty, LastSeen = 0;
        int x = 0;
        while (x < width) {
            // Eight pixels of the last colour at once; otherwise those eight one by one.
            int End = width;
            if (x + 8 <= width) {
                auto *At = reinterpret_cast<__m256i *>(Row + x);
                const __m256i Same =
                    _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_loadu_si256(At), Colours),
                                       _mm256_set1_epi32(int(Last)));
                if (_mm256_movemask_epi8(Same) == -1) {
                    _mm256_storeu_si256(At, _mm256_set1_epi32(int(LastSeen)));
                    x += 8;
                    continue;
                }
                End = x + 8;
            }
            for (; x < End; ++x) {
                const uint32_t Colour = Row[x] & 0x00FFFFFFu;
                if (Colour != Last) {
                    const uint32_t Slot = TColourCache::Slot(Colour);
                    if (Keys[Slot] != Colour) {
                        Keys[Slot] = Colour;
                        Values[Slot] = SeenAvx2(kernel, E, Colour);
                    }
                    Last = Colour;
                    LastSeen = Values[Slot];
                }
                Row[x] = LastSeen;
            }
        }
    }
}

GLIMRA_AVX2 void BytesRowsAvx2(TColours colours, uchar *bits, qsizetype bytesPerLine, int width,
                               int height)
{
    for (int y = 0; y < height; ++y) {
        uint32_t *Row = RowOf(bits, bytesPerLine, y);
        int Done = 0;
        switch (colours) {
        case TColours::InvertColours:
            Done = BytesRowAvx2<TColours::InvertColours>(Row, width);
            break;
        case TColours::InvertLightness:
            Done = BytesRowAvx2<TColours::InvertLightness>(Row, width);
            break;
        case TColours::MoreContrast:
            Done = BytesRowAvx2<TColours::MoreContrast>(Row, width);
            break;
        default:
            break;
        }
        BytesRowScalar(colours, Row, Done, width);
    }
}

#else

void LinearRowsAvx2(const TLinearKernel &kernel, TColourCache &cache, uchar *bits,
                    qsizetype bytesPerLine, int width, int height)
{
    LinearRowsScalar(kernel, cache, bits, bytesPerLine, width, height);
}

void BytesRowsAvx2(TColours colours, uchar *bits, qsizetype bytesPerLine, int width, int height)
{
    BytesRowsScalar(colours, bits, bytesPerLine, width, height);
}

#endif

}  // namespace view
