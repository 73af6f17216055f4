// The building blocks of StretchBitmap, visible to its tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "filter.h"

class QImage;

// One source sample of a destination position: a column of the working copy (the
// horizontal pass) or a row of the intermediate (the vertical pass). Weight is never 0.
struct TContributor {
    int32_t Index;
    float Weight;
};

// The contributors of one destination position in ascending order of the sample
// position j they come from. At most two are ever used; there is room for three.
struct TContributorList {
    int32_t Count;
    TContributor Contributors[3];
};

// The tent kernel of radius 1: 0 for |t| >= 1, otherwise 1 - |t| rounded to single.
float TentWeight(float t);

// 255 above 255, 0 below 0, otherwise v rounded to the nearest integer with ties to
// even, whatever the current rounding mode.
uint8_t ClampToByte(float v);

// Copies From's colour table, at most its first 256 entries, to To.
void CopyColorTable(const QImage &From, QImage &To);

// Num / Den * 2^Exp2 rounded once to single (nearest, ties to even), for
// Num < 2^32, 0 < Den < 2^32 and a result in the normal range; by integer arithmetic.
float RoundQuotientToSingle(uint64_t Num, uint64_t Den, int Exp2);

// The exact quotient Num / Den rounded once to single (nearest, ties to even).
// Den must not be 0.
float QuotientToSingle(int64_t Num, int64_t Den);

// The centre i / s of destination position i, the exact quotient rounded once to
// single. Throws std::domain_error for s == 0 (0 / 0 for i == 0, x / 0 otherwise).
float CentreOf(int32_t i, float s);

// The contributor lists of n destination positions at scale s over m source samples
// (m >= 2). Samples left of 0 are mirrored about sample 0, samples from m on about the
// outer edge of sample m - 1. Throws std::domain_error for s == 0 and n > 0.
std::vector<TContributorList> BuildContributorLists(int32_t n, float s, int32_t m);

// The contributors of one destination position as the fast passes use them: the
// first in Index0 and Weight0, the second in Index1 and Weight1, or, where there is
// only one (Count 1), Index0 again with weight 0.
struct TContributorPair {
    int32_t Index0, Index1;
    float Weight0, Weight1;
    int32_t Count;
};

// BuildContributorLists(n, s, m) as pairs: the same contributors with the same
// weights, and the same exceptions, from the two samples either side of each centre
// (the only ones whose weight can be other than 0), without a list per position.
std::vector<TContributorPair> BuildContributorPairs(int32_t n, float s, int32_t m);

// Which implementation of the passes StretchBitmapWith runs. Auto picks the fastest
// this CPU supports; Ref is the plain literal one the others are checked against.
// Avx512 differs from Avx2 only for 32-bit pixels (StretchPixels32), whose passes it
// runs on 512-bit vectors.
enum class TFilterKernel { Auto, Ref, Scalar, Avx2, Avx512 };

// True when this CPU runs the Avx2 kernel (AVX2 and FMA).
bool FilterAvx2Supported() noexcept;
// True when this CPU runs the Avx512 kernel (AVX-512 F, BW and VL, AVX2 and FMA).
bool FilterAvx512Supported() noexcept;

// The destination size in bytes from which the fast kernels resample the rows on two
// threads: 256 KiB where the machine runs more than one thread at once, never
// otherwise. Below that a thread's start costs about as much as it saves. A build
// with GLIMRA_FILTER_FORCE_SPLIT (for the thread sanitizer) gives 0: every destination
// of two rows or more is split, also by StretchPixels32 at any factor.
size_t DefaultSplitBytes() noexcept;

// StretchBitmap with a chosen kernel and split size (see DefaultSplitBytes; 0 splits
// every destination of at least two rows, SIZE_MAX none); StretchBitmap is
// StretchBitmapWith(..., Auto, DefaultSplitBytes()). A kernel the CPU lacks falls back
// to Scalar.
bool StretchBitmapWith(const QImage &Source, QImage &Dest, const TRect &Rect, TFilterKernel Kernel,
                       size_t SplitBytes = DefaultSplitBytes()) noexcept;

// StretchPixels32 likewise, with the kernel Auto, Scalar, Avx2 or Avx512. Ref gives false: the
// reference passes take images (StretchBitmapRef on a Format_BGR888 copy).
bool StretchPixels32With(const unsigned char *src, ptrdiff_t srcStride, int32_t srcW, int32_t srcH,
                         unsigned char *dst, ptrdiff_t dstStride, int32_t dstW, int32_t dstH,
                         TFilterKernel Kernel, size_t SplitBytes) noexcept;

bool StretchBitmapRef(const QImage &Source, QImage &Dest, const TRect &Rect) noexcept;
