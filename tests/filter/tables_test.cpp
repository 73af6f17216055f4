// The resampler's scalar building blocks: the kernel, the byte clamp, the exact
// quotients and the contributor tables.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "filter_internal.h"

// Found by argument-dependent lookup from the gtest and std comparisons.
bool operator==(const TContributor &A, const TContributor &B)
{
    // Weights are compared without a tolerance, so the expected values in the tables must be the
    // exact singles.
    return A.Index == B.Index && A.Weight == B.Weight;
}

std::ostream &operator<<(std::ostream &Out, const TContributor &C)
{
    // Hexadecimal output shows every bit of the weight, where the default six digits could print
    // two different weights alike. The stream is set back afterwards.
    return Out << "(" << C.Index << ", " << std::hexfloat << C.Weight << std::defaultfloat << ")";
}

namespace {

struct TFloatCase {
    float In;
    float Expected;
};

// The expected weight is 1 - |t|, rounded to single, and 0 from a distance of 1 on. The last two
// rows show that rounding is not undone by a second call: 0x1.555556p-3 gives 0x1.aaaaaap-1, which
// gives 0x1.555558p-3.
TEST(TentWeight, Table)
{
    const TFloatCase Cases[] = {
        {0.0f, 1.0f},
        {0.25f, 0.75f},
        {-0.25f, 0.75f},
        {0.5f, 0.5f},
        {-0.75f, 0.25f},
        {1.0f, 0.0f},
        {-1.0f, 0.0f},
        {1.5f, 0.0f},
        {-7.0f, 0.0f},
        {0x1.fffffep-1f, 0x1p-24f},    // the largest single below 1
        {0x1p-25f, 1.0f},              // 1 - 2^-25 is a tie: to even, 1
        {0x1.8p-25f, 0x1.fffffep-1f},  // nearer to 1 - 2^-24
        {0x1p-30f, 1.0f},
        {0x1.555556p-3f, 0x1.aaaaaap-1f},  // 1/6 as single, from the (36, 255) example
        {0x1.aaaaaap-1f, 0x1.555558p-3f},
    };
    for (const TFloatCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << "t = " << std::hexfloat << C.In);
        EXPECT_EQ(TentWeight(C.In), C.Expected);
    }
}

// Rounds to nearest with ties to even and limits the result to 0..255: 1.5 and 2.5 both give 2,
// while 255.5 gives 255. The neighbours of 0.5 and 72.5 check that only exact ties are treated as
// ties.
TEST(ClampToByte, Table)
{
    const struct {
        float In;
        int Expected;
    } Cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {127.5f, 128},
        {254.5f, 254},
        {255.1f, 255},
        {-0.1f, 0},
        {0.0f, 0},
        {-0.0f, 0},
        {-0.5f, 0},
        {-300.0f, 0},
        {255.0f, 255},
        {255.5f, 255},
        {256.0f, 255},
        {1e30f, 255},
        {0x1.fffffep-2f, 0},
        {0x1.000002p-1f, 1},
        {72.5f, 72},
        {0x1.220002p+6f, 73},
        {3.0f, 3},
        {200.49998f, 200},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << "v = " << std::hexfloat << C.In);
        EXPECT_EQ(ClampToByte(C.In), C.Expected);
    }
}

TEST(ClampToByte, IgnoresTheRoundingMode)
{
    const int Saved = std::fegetround();
    for (int Mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(Mode);
        // 2.5 and 3.5 are ties that go to the even neighbour, 2 and 4. Following the mode would
        // give 3 for 2.5 upward, 3 for 3.5 downward and 4 for 3.25 upward.
        const int A = ClampToByte(2.5f), B = ClampToByte(3.5f), C = ClampToByte(3.25f);
        // The mode belongs to the whole thread, so it is restored before gtest compares or prints
        // anything.
        std::fesetround(Saved);
        EXPECT_EQ(A, 2) << "mode " << Mode;
        EXPECT_EQ(B, 4) << "mode " << Mode;
        EXPECT_EQ(C, 3) << "mode " << Mode;
    }
}

TEST(RoundQuotientToSingle, MatchesSingleDivisionOfSmallIntegers)
{
    // Both operands are exact singles here, and IEEE division rounds once.
    for (uint64_t Num = 0; Num <= 300; ++Num)
        for (uint64_t Den = 1; Den <= 300; ++Den)
            ASSERT_EQ(RoundQuotientToSingle(Num, Den, 0), float(Num) / float(Den))
                << Num << " / " << Den;
    for (uint64_t Num : {1u, 7u, 255u, 16777215u, 16777216u})
        for (uint64_t Den : {3u, 7u, 10u, 16777213u})
            for (int Exp2 : {-20, -3, 0, 5, 40}) {
                // All operands are exact singles and the results stay far from overflow and
                // subnormals, so ldexp only moves the exponent and the division remains the only
                // rounding.
                const float Expected = std::ldexp(float(Num) / float(Den), Exp2);
                ASSERT_EQ(RoundQuotientToSingle(Num, Den, Exp2), Expected)
                    << Num << " / " << Den << " * 2^" << Exp2;
            }
}

TEST(QuotientToSingle, RoundsLargeQuotientsOnce)
{
    // Above 2^24 singles are 2 apart, so 2^24 + 1 lies midway and goes down to 2^24, while 2^24 +
    // 3 goes up to 2^24 + 4. INT32_MAX needs 31 bits and rounds up to 2^31.
    const struct {
        int64_t Num, Den;
        float Expected;
    } Cases[] = {
        {31, 7, 0x1.1b6db6p+2f},
        {(1 << 24) + 1, 1, 0x1p24f},         // a tie, to even
        {(1 << 24) + 3, 1, 0x1.000004p24f},  // a tie, to even
        {INT32_MAX, 1, 0x1p31f},
        {1, 0xFFFFFFFF, 0x1p-32f},
        {-4, 2, -2.0f},
        {-1, 7, -(1.0f / 7.0f)},
        // Through double the quotient would land on the midpoint 1 + 2^-24 and then
        // round to 1; the exact quotient lies just above it.
        {1694498916, 1694498815, 0x1.000002p+0f},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Num << " / " << C.Den);
        EXPECT_EQ(QuotientToSingle(C.Num, C.Den), C.Expected);
    }
    // Zero by zero is reported as an exception instead of returning a NaN.
    EXPECT_THROW(QuotientToSingle(0, 0), std::domain_error);
}

TEST(CentreOf, IsTheQuotientRoundedOnce)
{
    // Below 4000 the position is an exact single, so plain float division already rounds just once
    // and can serve as the reference.
    for (float S : {1.0f, 3.5f, 0x1.1b6db6p+2f, 127.0f, 0.25f, 0x1.555556p-2f})
        for (int32_t I = 0; I < 4000; ++I)
            ASSERT_EQ(CentreOf(I, S), float(I) / S) << I << " / " << S;
    // The scale is 31/7 rounded down, so the quotient ends one single step above 7; singles
    // between 4 and 8 are 2^-21 apart.
    EXPECT_EQ(CentreOf(31, 0x1.1b6db6p+2f), 7.0f + 0x1p-21f);
    // Beyond 2^24 the position itself is no single any more.
    EXPECT_EQ(CentreOf((1 << 24) + 1, 1.0f), 0x1p24f);
    EXPECT_EQ(CentreOf((1 << 24) + 3, 1.0f), 0x1.000004p24f);
    // The exact quotient is 33333333.67, and singles of this size are 2 apart, which leaves
    // 33333334 as the nearest.
    EXPECT_EQ(CentreOf(100000001, 3.0f), 33333334.0f);
    // The exact quotient is 200000002, but singles of this size are 16 apart.
    EXPECT_EQ(CentreOf(100000001, 0.5f), 200000000.0f);
    EXPECT_THROW(CentreOf(0, 0.0f), std::domain_error);
}

// N is the number of destination positions, SrcM the number of source samples; Expected holds one
// inner list for each position.
struct TListCase {
    const char *Name;
    int32_t N, SrcM;
    std::vector<std::vector<TContributor>> Expected;
};

// gtest finds this overload by argument-dependent lookup and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const TListCase &Case, std::ostream *Out) { *Out << Case.Name; }

std::vector<std::vector<TContributor>> Unpacked(const std::vector<TContributorList> &Lists)
{
    std::vector<std::vector<TContributor>> Out;
    for (const TContributorList &List : Lists) {
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one, so a wrong count is recorded here and the loop goes on.
        EXPECT_GE(List.Count, 1);
        EXPECT_LE(List.Count, 2);
        // The count becomes a pointer offset even after a failed check, hence the clamp.
        Out.emplace_back(List.Contributors, List.Contributors + std::clamp(List.Count, 0, 3));
    }
    return Out;
}

class ContributorLists : public testing::TestWithParam<TListCase> {};

TEST_P(ContributorLists, HoldTheExpectedSamplesAndWeights)
{
    const TListCase &Case = GetParam();
    const float Scale = QuotientToSingle(Case.N - 1, Case.SrcM - 1);
    const auto Lists = Unpacked(BuildContributorLists(Case.N, Scale, Case.SrcM));
    // Has to stop the test on a mismatch, because the loop indexes both vectors with the same I.
    ASSERT_EQ(Lists.size(), Case.Expected.size());
    for (size_t I = 0; I < Lists.size(); ++I)
        EXPECT_EQ(Lists[I], Case.Expected[I]) << "position " << I;
}

std::vector<TListCase> ListCases()
{
    // Expected weights are written as 1 - |centre - index| in single arithmetic, so they carry the
    // same rounding as the table. For two samples to five the scale is 4 and the centres are 0,
    // 0.25, 0.5, 0.75 and 1.
    std::vector<TListCase> Cases = {
        {"TwoSamplesToFive",
         5,
         2,
         {{{0, 1.0f}},
          {{0, 0.75f}, {1, 0.25f}},
          {{0, 0.5f}, {1, 0.5f}},
          {{0, 0.25f}, {1, 0.75f}},
          {{1, 1.0f}}}},
        // Scale 0.5: centres 0, 2, 4.
        {"ThreeToFiveSamplesApart", 3, 5, {{{0, 1.0f}}, {{2, 1.0f}}, {{4, 1.0f}}}},
        // Scale 0.75: centres 0, 4/3, 8/3, 4 (rounded to single).
        {"FiveToFour",
         4,
         5,
         {{{0, 1.0f}},
          {{1, 1.0f - (0x1.555556p+0f - 1.0f)}, {2, 1.0f - (2.0f - 0x1.555556p+0f)}},
          {{2, 1.0f - (0x1.555556p+1f - 2.0f)}, {3, 1.0f - (3.0f - 0x1.555556p+1f)}},
          {{4, 1.0f}}}},
        {"IdentityAtScaleOne", 6, 6, {}},
    };
    // Fills the list of IdentityAtScaleOne, which must therefore stay the last case.
    for (int I = 0; I < 6; ++I)
        Cases.back().Expected.push_back({{I, 1.0f}});
    return Cases;
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Filter, ContributorLists, testing::ValuesIn(ListCases()),
                         [](const testing::TestParamInfo<TListCase> &Info) {
                             return Info.param.Name;
                         });

TEST(BuildContributorLists, WholeNumberCentreHasOneContributorOfWeightOne)
{
    // Scale 3: centres 0, 1/3, 2/3, 1, 4/3, 5/3, 2.
    const auto Lists = BuildContributorLists(7, 3.0f, 3);
    for (int I : {0, 3, 6}) {
        SCOPED_TRACE(testing::Message() << "position " << I);
        ASSERT_EQ(Lists[I].Count, 1);
        EXPECT_EQ(Lists[I].Contributors[0].Index, I / 3);
        EXPECT_EQ(Lists[I].Contributors[0].Weight, 1.0f);
    }
    // Integer division gives the sample to the left of the centre: position 4 has its centre at
    // 4/3, between samples 1 and 2.
    for (int I : {1, 2, 4, 5}) {
        SCOPED_TRACE(testing::Message() << "position " << I);
        ASSERT_EQ(Lists[I].Count, 2);
        EXPECT_EQ(Lists[I].Contributors[0].Index, I / 3);
        EXPECT_EQ(Lists[I].Contributors[1].Index, I / 3 + 1);
    }
}

TEST(BuildContributorLists, ColumnWeightsUseTheSameScaleForEveryColumn)
{
    const float Scale = QuotientToSingle(6, 1);
    const auto Lists = BuildContributorLists(7, Scale, 2);
    ASSERT_EQ(Lists[1].Count, 2);
    // The centre is 1/6 as a single, 0x1.555556p-3. Sample 1 is 0x1.aaaaaap-1 away, so its weight
    // comes out as 0x1.555558p-3 and not as the centre itself.
    EXPECT_EQ(Lists[1].Contributors[0].Weight, 0x1.aaaaaap-1f);
    EXPECT_EQ(Lists[1].Contributors[1].Weight, 0x1.555558p-3f);
    ASSERT_EQ(Lists[6].Count, 1);
    EXPECT_EQ(Lists[6].Contributors[0].Index, 1);
}

// 8 samples to 32 columns: the centre of column 31 is 7 + 2^-21, so sample 7 comes in
// with weight 1 - 2^-21 and, mirrored from j = 8, again with weight 2^-21.
TEST(BuildContributorLists, OvershootListsTheLastSampleTwice)
{
    const float Scale = QuotientToSingle(31, 7);
    // The weights expected below hold only for this rounding of 31/7, so the test stops if the
    // scale differs.
    ASSERT_EQ(Scale, 0x1.1b6db6p+2f);
    const auto Lists = BuildContributorLists(32, Scale, 8);
    ASSERT_EQ(Lists[31].Count, 2);
    EXPECT_EQ(Lists[31].Contributors[0].Index, 7);
    EXPECT_EQ(Lists[31].Contributors[0].Weight, 1.0f - 0x1p-21f);
    EXPECT_EQ(Lists[31].Contributors[1].Index, 7);
    EXPECT_EQ(Lists[31].Contributors[1].Weight, 0x1p-21f);
    EXPECT_EQ(Lists[0].Count, 1);
}

TEST(BuildContributorLists, EveryIndexLiesOnTheSamples)
{
    for (int32_t M : {2, 3, 7, 8, 96, 177, 1080}) {
        for (int32_t N : {2, 3, 5, 32, 128, 193, 2160, 3840}) {
            SCOPED_TRACE(testing::Message() << M << " samples to " << N);
            const auto Lists = BuildContributorLists(N, QuotientToSingle(N - 1, M - 1), M);
            ASSERT_EQ(Lists.size(), size_t(N));
            for (const TContributorList &List : Lists) {
                ASSERT_GE(List.Count, 1);
                ASSERT_LE(List.Count, 2);
                for (int K = 0; K < List.Count; ++K) {
                    ASSERT_GE(List.Contributors[K].Index, 0);
                    ASSERT_LT(List.Contributors[K].Index, M);
                    // A sample exactly 1 away has weight 0 and must be left out of the list, not
                    // stored with that weight.
                    ASSERT_GT(List.Contributors[K].Weight, 0.0f);
                    ASSERT_LE(List.Contributors[K].Weight, 1.0f);
                }
            }
            // Corner-aligned: the first position is sample 0; the last is sample M - 1 up
            // to the rounding of its centre.
            EXPECT_EQ(Lists.front().Count, 1);
            EXPECT_EQ(Lists.front().Contributors[0].Index, 0);
            const TContributorList &Last = Lists.back();
            // Rounding can put the last centre slightly beside M - 1 and add a second, very light
            // contributor, so the heaviest one is checked.
            const TContributor &Main = *std::max_element(
                Last.Contributors, Last.Contributors + Last.Count,
                [](const TContributor &A, const TContributor &B) { return A.Weight < B.Weight; });
            EXPECT_EQ(Main.Index, M - 1);
            // The largest centre is 1079, where singles are 2^-13 or about 0.00012 apart, so
            // rounding costs far less than 0.001.
            EXPECT_GT(Main.Weight, 0.999f);
        }
    }
}

TEST(BuildContributorLists, ScaleZeroIsZeroByZero)
{
    // One destination position makes the scale 0, and its centre would be 0 / 0.
    EXPECT_THROW(BuildContributorLists(1, 0.0f, 5), std::domain_error);
    // With no positions no centre is computed, so the negative scale (0 - 1) / (5 - 1) does no
    // harm.
    EXPECT_TRUE(BuildContributorLists(0, -0.25f, 5).empty());
}

// The pairs the fast passes are built from hold every list's contributors in order
// (a single one completed by itself with weight 0): corner-aligned scales, whole
// factors, shrinking, the overshoot that lists the last sample twice, and scales
// that are no quotient of the sizes at all.
TEST(BuildContributorPairs, AreTheContributorLists)
{
    struct TScaleCase {
        int32_t N, M;
        float Scale;  // 0: (N - 1) / (M - 1)
    };
    std::vector<TScaleCase> Cases = {
        {32, 8, 0.0f},      {7, 3, 3.0f},          {7, 2, 0.0f},         {193, 96, 0.0f},
        {177, 88, 0.0f},    {3840, 60, 0.0f},      {2160, 34, 0.0f},     {3840, 480, 0.0f},
        {3840, 1920, 0.0f}, {2160, 1080, 0.0f},    {1025, 257, 4.0f},    {71, 300, 0.0f},
        {33, 97, 0.0f},     {5, 1000, 0.0f},       {100, 10, 0x1.8p+3f}, {100, 200, 0.7f},
        {64, 64, 1.0f},     {50, 7, 0x1.2345p+3f}, {4000, 3999, 0.0f},   {2, 2, 0.0f},
    };
    // Adds 13 source sizes from 2 to 38, each with the 12 destination sizes 2, 4, 7, 11, 17 and so
    // on up to 314.
    for (int32_t M = 2; M <= 40; M += 3)
        for (int32_t N = 2; N <= 400; N = N * 3 / 2 + 1)
            Cases.push_back({N, M, 0.0f});
    for (const TScaleCase &C : Cases) {
        // Zero can mark a scale to be derived because N is at least 2 in every case, so no real
        // scale is 0.
        const float Scale = C.Scale != 0.0f ? C.Scale : QuotientToSingle(C.N - 1, C.M - 1);
        SCOPED_TRACE(testing::Message()
                     << C.M << " samples to " << C.N << ", scale " << std::hexfloat << Scale);
        const auto Lists = BuildContributorLists(C.N, Scale, C.M);
        const auto Pairs = BuildContributorPairs(C.N, Scale, C.M);
        ASSERT_EQ(Pairs.size(), Lists.size());
        for (size_t I = 0; I < Lists.size(); ++I) {
            SCOPED_TRACE(testing::Message() << "position " << I);
            const TContributorList &L = Lists[I];
            const TContributorPair &P = Pairs[I];
            ASSERT_EQ(P.Count, L.Count);
            EXPECT_EQ(P.Index0, L.Contributors[0].Index);
            EXPECT_EQ(P.Weight0, L.Contributors[0].Weight);
            // A single contributor repeats its own index with weight 0, so code that blends two
            // samples without a branch reads a valid sample and adds nothing.
            EXPECT_EQ(P.Index1, L.Count == 2 ? L.Contributors[1].Index : L.Contributors[0].Index);
            EXPECT_EQ(P.Weight1, L.Count == 2 ? L.Contributors[1].Weight : 0.0f);
        }
    }
}

TEST(BuildContributorPairs, RefusesWhatTheListsRefuse)
{
    EXPECT_THROW(BuildContributorPairs(1, 0.0f, 5), std::domain_error);
    // A negative scale is refused as soon as there is a position to compute; the empty request at
    // the end accepts one.
    EXPECT_THROW(BuildContributorPairs(3, -1.0f, 5), std::domain_error);
    // A single source sample is a different error, invalid_argument, even with a usable scale.
    EXPECT_THROW(BuildContributorPairs(3, 2.0f, 1), std::invalid_argument);
    EXPECT_TRUE(BuildContributorPairs(0, -0.25f, 5).empty());
}

TEST(CopyColorTable, CopiesAtMost256Entries)
{
    QImage From(2, 2, QImage::Format_Indexed8), To(3, 3, QImage::Format_Indexed8);
    QList<QRgb> Table;
    for (int I = 0; I < 256; ++I)
        Table.append(qRgb(I, 0, 255 - I));
    From.setColorTable(Table);
    // The destination starts with another table of one entry, so the final comparison fails unless
    // the table is really replaced and extended to 256 entries.
    To.setColorTable({qRgb(1, 2, 3)});
    CopyColorTable(From, To);
    EXPECT_EQ(To.colorTable(), Table);
}

}  // namespace
