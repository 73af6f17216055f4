// Resampling speed, 24-bit: StretchBitmap's fast path, its reference kernel, Qt's
// smooth scaling, OpenCV's bilinear resize and memcpy of the destination's bytes (the
// floor); and 32-bit: StretchPixels32 on the same colours. The fast path of either
// splits a large destination over two threads, the OneThread cases keep it on one;
// every run reports ns per destination pixel of process CPU time (all threads), which
// a busy machine disturbs less than wall time.
//
// Vs32/Ours and Vs32/Libyuv: StretchPixels32 on one thread beside libyuv's ARGBScale
// with bilinear filtering (when libyuv is installed) on the same 32-bit pictures, one
// case after the other so that a run interleaves them; Vs32/OursAvx2 is ours with the
// AVX2 kernels (what a processor without AVX-512 runs), Vs32/Memcpy copies the
// destination's bytes. bench/filter/vs_libyuv.sh runs them pinned to one core and
// keeps the fastest of several runs. Split32/OneThread and Split32/TwoThreads: the
// same on one thread and split in two, in wall time.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QThreadPool>

#include <cstring>
#include <random>
#include <vector>

#include "filter.h"
#include "filter_internal.h"

#ifdef GLIMRA_BENCH_LIBYUV
#include <libyuv/scale_argb.h>
#endif

#ifdef GLIMRA_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct TSize {
    int SrcW, SrcH, DstW, DstH;
};

// The smooth path's largest picture at factor 2, and full-screen magnifications.
const TSize Sizes[] = {
    {96, 88, 193, 177},
    {960, 540, 3840, 2160},
    {1920, 1080, 3840, 2160},
    {60, 34, 3840, 2160},
};

// The 32-bit comparison: the program's default window at factor 2 and full-screen
// magnifications by 8, 4, 2 and 64.
const TSize Sizes32[] = {
    {96, 88, 193, 177},       {480, 270, 3840, 2160}, {960, 540, 3840, 2160},
    {1920, 1080, 3840, 2160}, {60, 34, 3840, 2160},
};

QImage NoiseImage(int W, int H)
{
    QImage Image(W, H, QImage::Format_BGR888);
    std::mt19937 Rng(12345);
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = Image.scanLine(Y);
        for (int K = 0; K < W * 3; ++K)
            Row[K] = static_cast<uint8_t>(Rng());
    }
    return Image;
}

void SetPixelCounter(benchmark::State &State, const TSize &S)
{
    // An inverted iteration-invariant rate: CPU seconds per 1e9 pixels, ns a pixel.
    State.counters["ns_per_px"] = benchmark::Counter(double(S.DstW) * S.DstH / 1e9,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_StretchBitmap(benchmark::State &State, TSize S, TFilterKernel Kernel, size_t SplitBytes)
{
    if (Kernel == TFilterKernel::Avx2 && !FilterAvx2Supported()) {
        State.SkipWithError("no AVX2/FMA");
        return;
    }
    const QImage Source = NoiseImage(S.SrcW, S.SrcH);
    QImage Dest(S.DstW, S.DstH, QImage::Format_BGR888);
    Dest.fill(0);
    const TRect Rect{0, 0, S.SrcW, S.SrcH};
    for (auto _ : State) {
        if (!StretchBitmapWith(Source, Dest, Rect, Kernel, SplitBytes))
            State.SkipWithError("StretchBitmap failed");
        benchmark::DoNotOptimize(Dest.constBits());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(State, S);
}

// The same colours with a 4th byte a pixel, from 32-bit pixels to 32-bit pixels.
void BM_StretchPixels32(benchmark::State &State, TSize S, size_t SplitBytes, TFilterKernel Kernel)
{
    if ((Kernel == TFilterKernel::Avx2 && !FilterAvx2Supported()) ||
        (Kernel == TFilterKernel::Avx512 && !FilterAvx512Supported())) {
        State.SkipWithError("kernel not supported by this CPU");
        return;
    }
    const QImage Source = NoiseImage(S.SrcW, S.SrcH).convertToFormat(QImage::Format_RGB32);
    QImage Dest(S.DstW, S.DstH, QImage::Format_RGB32);
    Dest.fill(0);
    for (auto _ : State) {
        if (!StretchPixels32With(Source.constBits(), Source.bytesPerLine(), S.SrcW, S.SrcH,
                                 Dest.bits(), Dest.bytesPerLine(), S.DstW, S.DstH, Kernel,
                                 SplitBytes))
            State.SkipWithError("StretchPixels32 failed");
        benchmark::DoNotOptimize(Dest.constBits());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(State, S);
}

#ifdef GLIMRA_BENCH_LIBYUV
void BM_Libyuv(benchmark::State &State, TSize S)
{
    const QImage Source = NoiseImage(S.SrcW, S.SrcH).convertToFormat(QImage::Format_RGB32);
    QImage Dest(S.DstW, S.DstH, QImage::Format_RGB32);
    Dest.fill(0);
    for (auto _ : State) {
        if (libyuv::ARGBScale(Source.constBits(), int(Source.bytesPerLine()), S.SrcW, S.SrcH,
                              Dest.bits(), int(Dest.bytesPerLine()), S.DstW, S.DstH,
                              libyuv::kFilterBilinear) != 0)
            State.SkipWithError("ARGBScale failed");
        benchmark::DoNotOptimize(Dest.constBits());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(State, S);
}
#endif

void BM_Memcpy32(benchmark::State &State, TSize S)
{
    QImage From(S.DstW, S.DstH, QImage::Format_RGB32), To(S.DstW, S.DstH, QImage::Format_RGB32);
    From.fill(1);
    To.fill(0);
    const size_t Bytes = size_t(From.sizeInBytes());
    for (auto _ : State) {
        std::memcpy(To.bits(), From.constBits(), Bytes);
        benchmark::DoNotOptimize(To.constBits());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(State, S);
}

void BM_QtSmooth(benchmark::State &State, TSize S)
{
    const QImage Source = NoiseImage(S.SrcW, S.SrcH);
    for (auto _ : State) {
        QImage Dest =
            Source.scaled(S.DstW, S.DstH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(Dest.constBits());
    }
    SetPixelCounter(State, S);
}

void BM_Memcpy(benchmark::State &State, TSize S)
{
    QImage From(S.DstW, S.DstH, QImage::Format_BGR888), To(S.DstW, S.DstH, QImage::Format_BGR888);
    From.fill(1);
    To.fill(0);
    const size_t Bytes = size_t(From.sizeInBytes());
    for (auto _ : State) {
        std::memcpy(To.bits(), From.constBits(), Bytes);
        benchmark::DoNotOptimize(To.constBits());
        benchmark::ClobberMemory();
    }
    SetPixelCounter(State, S);
}

#ifdef GLIMRA_BENCH_OPENCV
void BM_OpenCvLinear(benchmark::State &State, TSize S)
{
    cv::setNumThreads(1);
    QImage Source = NoiseImage(S.SrcW, S.SrcH);
    QImage Dest(S.DstW, S.DstH, QImage::Format_BGR888);
    Dest.fill(0);
    const cv::Mat In(S.SrcH, S.SrcW, CV_8UC3, Source.bits(), size_t(Source.bytesPerLine()));
    cv::Mat Out(S.DstH, S.DstW, CV_8UC3, Dest.bits(), size_t(Dest.bytesPerLine()));
    for (auto _ : State) {
        cv::resize(In, Out, Out.size(), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(Out.data);
        benchmark::ClobberMemory();
    }
    SetPixelCounter(State, S);
}
#endif

std::string CaseName(const TSize &S)
{
    return std::to_string(S.SrcW) + "x" + std::to_string(S.SrcH) + "_to_" + std::to_string(S.DstW) +
           "x" + std::to_string(S.DstH);
}

void Register()
{
    for (const TSize &S : Sizes32) {
        const std::string Name = CaseName(S);
        benchmark::RegisterBenchmark(("Vs32/Ours/" + Name).c_str(), BM_StretchPixels32, S, SIZE_MAX,
                                     TFilterKernel::Auto)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("Vs32/OursAvx2/" + Name).c_str(), BM_StretchPixels32, S,
                                     SIZE_MAX, TFilterKernel::Avx2)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
#ifdef GLIMRA_BENCH_LIBYUV
        benchmark::RegisterBenchmark(("Vs32/Libyuv/" + Name).c_str(), BM_Libyuv, S)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
#endif
        benchmark::RegisterBenchmark(("Vs32/Memcpy/" + Name).c_str(), BM_Memcpy32, S)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    }
    // The split's question is the wall time: one thread, then two from 256 KiB of
    // destination where the machine runs two at once (DefaultSplitBytes), whatever the
    // factor; StretchPixels32 itself splits only below a factor of 3 in height.
    for (const TSize &S : Sizes32) {
        const std::string Name = CaseName(S);
        benchmark::RegisterBenchmark(("Split32/OneThread/" + Name).c_str(), BM_StretchPixels32, S,
                                     SIZE_MAX, TFilterKernel::Auto)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Split32/TwoThreads/" + Name).c_str(), BM_StretchPixels32, S,
                                     DefaultSplitBytes(), TFilterKernel::Auto)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const TSize &S : Sizes) {
        const std::string Name = CaseName(S);
        benchmark::RegisterBenchmark(("Fast/" + Name).c_str(), BM_StretchBitmap, S,
                                     TFilterKernel::Auto, DefaultSplitBytes())
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("FastOneThread/" + Name).c_str(), BM_StretchBitmap, S,
                                     TFilterKernel::Auto, SIZE_MAX)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("Fast32/" + Name).c_str(), BM_StretchPixels32, S,
                                     DefaultSplitBytes(), TFilterKernel::Auto)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("Fast32OneThread/" + Name).c_str(), BM_StretchPixels32, S,
                                     SIZE_MAX, TFilterKernel::Auto)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("FastScalar/" + Name).c_str(), BM_StretchBitmap, S,
                                     TFilterKernel::Scalar, DefaultSplitBytes())
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("Ref/" + Name).c_str(), BM_StretchBitmap, S,
                                     TFilterKernel::Ref, DefaultSplitBytes())
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("QtSmooth/" + Name).c_str(), BM_QtSmooth, S)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
#ifdef GLIMRA_BENCH_OPENCV
        benchmark::RegisterBenchmark(("OpenCV/" + Name).c_str(), BM_OpenCvLinear, S)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
#endif
        benchmark::RegisterBenchmark(("Memcpy/" + Name).c_str(), BM_Memcpy, S)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // Qt's smooth scaling splits large images over the global thread pool; one worker
    // makes it single-threaded like the others. Process CPU time counts that worker.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
