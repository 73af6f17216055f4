#pragma once
// The building blocks of the colour transforms, visible to their tests and
// benchmarks: the published matrices as data, the exact encoder's tables and
// the fast kernels' state.

#include "ColourView.h"

#include <array>
#include <cstdint>
#include <vector>

namespace view {

// Rows: output R, G, B; columns: input R, G, B; on linear-light sRGB.
using TMatrix = std::array<std::array<double, 3>, 3>;

// The matrix product as the reference forms it: out[i] = (m[i][0] x[0] +
// m[i][1] x[1]) + m[i][2] x[2], one rounding per operation, nothing fused.
TRgb Multiply(const TMatrix &m, const TRgb &x);

// Machado, Oliveira & Fernandes 2009 for Protanomaly, Deuteranomaly or
// Tritanomaly at severity `percent` (clamped to 0..100): the published matrix
// itself at a multiple of 10, otherwise (1 - f) A + f B entry by entry between
// the two published steps A and B around it.
TMatrix MachadoMatrix(TColours colours, int percent);

// The models in linear light as one or two matrices: Second and Normal only
// where HalfPlanes (Tritanopia): First where dot(rgb, Normal) >= 0, formed as
// (n0 r + n1 g) + n2 b, Second otherwise. Achromatopsia is a matrix whose three
// rows are the luminance weights.
struct TLinearModel {
    TMatrix First{};
    TMatrix Second{};
    TRgb Normal{};
    bool HalfPlanes = false;
};
bool InLinearLight(TColours colours);
// Only for a view whose colours are InLinearLight.
TLinearModel LinearModel(const TColourView &view);

// The 8-bit code of a linear value as the reference gives it: clipped to
// 0..1, encoded with the sRGB curve, times 255, rounded to nearest.
uint8_t EncodeToByte(double linear);

// The exact encoder without the curve. Threshold[n] (n < 255) is the least
// double x in 0..1 with EncodeToByte(x) > n, found by bisecting the doubles
// between 0 and 1 with EncodeToByte itself; Threshold[255] is +infinity. Then
// for 0 <= x <= 1, EncodeToByte(x) is the number of thresholds <= x.
//
// The buckets cut 0..1 in EncodeBuckets equal parts: x lies in bucket
// b = int(x * EncodeBuckets) (exact: the factor is a power of two), whose
// lowest value b / EncodeBuckets has the code Code[b]. No bucket holds two
// thresholds (the curve's steepest slope, 12.92 * 255 codes a unit, is less than
// EncodeBuckets), so EncodeToByte(x) = Code[b] + (x >= Next[b]), Next[b] being
// Threshold[Code[b]]. Bucket EncodeBuckets holds x = 1 alone.
inline constexpr int EncodeBuckets = 4096;
struct TEncodeTable {
    std::array<double, 256> Threshold;
    std::array<int32_t, EncodeBuckets + 1> Code;
    std::array<double, EncodeBuckets + 1> Next;
};
// Built on first use (thread-safe), then shared.
const TEncodeTable &EncodeTable();

// The decoded 256 codes: SrgbToLinear(v / 255.0).
const std::array<double, 256> &DecodeTable();

// The fast kernels' state for one view of a model in linear light: for each
// input channel j and code v the products m[i][j] * DecodeTable()[v] of the
// three output rows i, and in the 4th lane Normal[j] * DecodeTable()[v], so that
// (P[0][r] + P[1][g]) + P[2][b] lane by lane gives the reference's three sums
// and its dot product with the same roundings. Sets[0] holds the first
// matrix's products, Sets[1] the second's (HalfPlanes only).
struct alignas(32) TProducts {
    double Lane[4];
};
using TProductSet = std::array<std::array<TProducts, 256>, 3>;
struct TLinearKernel {
    bool HalfPlanes = false;
    std::array<TProductSet, 2> Sets;
};
void BuildLinearKernel(const TLinearModel &model, TLinearKernel &kernel);

// A direct-mapped cache of transformed colours: Keys hold 0x00RRGGBB or
// Empty, Values the 0xffRRGGBB each turned into.
struct TColourCache {
    static constexpr int Bits = 13;
    static constexpr uint32_t Empty = 0xFFFFFFFFu;
    std::vector<uint32_t> Keys = std::vector<uint32_t>(size_t(1) << Bits, Empty);
    std::vector<uint32_t> Values = std::vector<uint32_t>(size_t(1) << Bits, 0);

    static uint32_t Slot(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - Bits); }
    void Clear();
};

bool CpuHasAvx2() noexcept;

// The kernels on rows of 0xffRRGGBB pixels, as TColourTransform calls them.
void LinearRowsScalar(const TLinearKernel &kernel, TColourCache &cache, uchar *bits,
                      qsizetype bytesPerLine, int width, int height);
void LinearRowsAvx2(const TLinearKernel &kernel, TColourCache &cache, uchar *bits,
                    qsizetype bytesPerLine, int width, int height);
// InvertColours, InvertLightness or MoreContrast.
void BytesRowsScalar(TColours colours, uchar *bits, qsizetype bytesPerLine, int width, int height);
void BytesRowsAvx2(TColours colours, uchar *bits, qsizetype bytesPerLine, int width, int height);

}  // namespace view
