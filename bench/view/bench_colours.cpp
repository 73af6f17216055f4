// The picture's colours: TColourTransform::Apply per entry on a desktop-like
// picture and on random pixels of 3840 x 2160, and on the window's default area
// (97 x 89 pixels captured at factor 2), with the kernels this processor picks
// and with the plain C++ ones; the literal reference beside them where it ends
// in reasonable time.
//
// The desktop is Qt's own widgets drawn offscreen (Fusion, a light and a dark
// palette): six windows of text, tables, trees, tabs and form controls over a
// wallpaper with a vertical gradient, as a screen shows them. Every case times
// Apply alone (manual time, one thread): the pixels are copied back in before
// each call, outside the timing.
//
// Warm: one transform for all calls with the same view, as the window's tick
// keeps it (its cache full of the picture's colours after the first call).
// Cold: a new transform for each call, as on a change of view (its tables
// built, its cache empty).
//
//   bench_colours [--benchmark_filter=...]   (QT_QPA_PLATFORM=offscreen unless set)

#include "ColourView.h"
#include "ColourViewTables.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using view::TColourKernels;
using view::TColours;
using view::TColourTransform;
using view::TColourView;

namespace {

QPalette DarkPalette()
{
    QPalette P(QColor(0x35, 0x35, 0x35));
    P.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    P.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    P.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    P.setColor(QPalette::HighlightedText, Qt::white);
    return P;
}

const char *const Prose =
    "The magnifier shows the pixels around the pointer, enlarged, in a small window "
    "that stays on top. Its status line gives the colour under the pointer in hex, "
    "RGB and HSL; the Inspector adds the contrast against a reference point, the "
    "distance to it and the spacing of the lines nearby. ";

// One application window of ordinary widgets, `w` by `h` logical pixels.
std::unique_ptr<QWidget> NewWindow(int w, int h, bool dark, int seed)
{
    auto Window = std::make_unique<QWidget>();
    Window->setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    Window->setAutoFillBackground(true);
    Window->resize(w, h);
    auto *Outer = new QVBoxLayout(Window.get());

    auto *Bar = new QHBoxLayout;
    for (const char *Text : {"Open", "Save", "Undo", "Redo", "Find"})
        Bar->addWidget(new QPushButton(QString::fromLatin1(Text)));
    auto *Search = new QLineEdit;
    Search->setPlaceholderText(QStringLiteral("Search"));
    Bar->addWidget(Search);
    auto *Zoom = new QComboBox;
    Zoom->addItems({"100 %", "200 %", "400 %"});
    Bar->addWidget(Zoom);
    Outer->addLayout(Bar);

    auto *Middle = new QHBoxLayout;
    auto *Tree = new QTreeWidget;
    Tree->setHeaderLabels({"Name", "Size"});
    for (int k = 0; k < 12; ++k) {
        auto *Item = new QTreeWidgetItem(Tree, {QStringLiteral("Folder %1").arg(k + seed),
                                                QStringLiteral("%1 KiB").arg(k * 37 + 4)});
        for (int j = 0; j < 3; ++j)
            new QTreeWidgetItem(Item, {QStringLiteral("file-%1.png").arg(j), "12 KiB"});
        Item->setExpanded(k % 3 == 0);
    }
    Tree->setCurrentItem(Tree->topLevelItem(2));
    Middle->addWidget(Tree, 2);

    auto *Tabs = new QTabWidget;
    auto *Text = new QTextEdit;
    QString Html;
    for (int k = 0; k < 14; ++k)
        Html += QStringLiteral("<p style='font-size:%1pt'>%2<b>Bold words</b>, <i>italic "
                               "words</i> and <a href='#'>a link</a>.</p>")
                    .arg(9 + k % 4)
                    .arg(QString::fromLatin1(Prose));
    Text->setHtml(Html);
    Tabs->addTab(Text, QStringLiteral("Document"));
    auto *Table = new QTableWidget(30, 5);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 5; ++c)
            Table->setItem(r, c, new QTableWidgetItem(QString::number((r + 1) * (c + 7) * 13)));
    Table->setAlternatingRowColors(true);
    Tabs->addTab(Table, QStringLiteral("Table"));
    Tabs->setCurrentIndex(seed % 2);
    Middle->addWidget(Tabs, 5);

    auto *Side = new QVBoxLayout;
    auto *Options = new QGroupBox(QStringLiteral("Options"));
    auto *OptionsLayout = new QVBoxLayout(Options);
    for (int k = 0; k < 4; ++k) {
        auto *Check = new QCheckBox(QStringLiteral("Option %1").arg(k + 1));
        Check->setChecked(k % 2 == 0);
        OptionsLayout->addWidget(Check);
    }
    auto *Radio = new QRadioButton(QStringLiteral("Follow the pointer"));
    Radio->setChecked(true);
    OptionsLayout->addWidget(Radio);
    OptionsLayout->addWidget(new QRadioButton(QStringLiteral("Follow the focus")));
    Side->addWidget(Options);
    auto *List = new QListWidget;
    for (int k = 0; k < 16; ++k)
        List->addItem(QStringLiteral("Recent picture %1").arg(k + 1));
    List->setCurrentRow(3);
    Side->addWidget(List);
    Middle->addLayout(Side, 2);
    Outer->addLayout(Middle, 1);

    auto *Foot = new QHBoxLayout;
    auto *Progress = new QProgressBar;
    Progress->setValue(40 + seed * 7 % 50);
    Foot->addWidget(Progress);
    auto *Slider = new QSlider(Qt::Horizontal);
    Slider->setValue(30);
    Foot->addWidget(Slider);
    Foot->addWidget(new QLabel(QStringLiteral("Ready")));
    Outer->addLayout(Foot);
    return Window;
}

// The desktop: a wallpaper of one hue darkening downwards, six windows with
// title bars over it, some overlapping.
QImage DesktopPicture()
{
    QImage Desktop(3840, 2160, QImage::Format_RGB32);
    QPainter Painter(&Desktop);
    for (int y = 0; y < Desktop.height(); ++y)
        Painter.fillRect(0, y, Desktop.width(), 1, QColor(0x20, 0x50 - y / 60, 0x80 - y / 30));
    const QRect Frames[] = {{40, 40, 1500, 1000},    {1480, 120, 1300, 980},
                            {2700, 60, 1100, 1250},  {60, 1100, 1300, 1000},
                            {1400, 1150, 1400, 950}, {2860, 1350, 940, 760}};
    int Seed = 0;
    for (const QRect &F : Frames) {
        const bool Dark = Seed % 3 == 1;
        Painter.fillRect(F.x(), F.y(), F.width(), 32,
                         Dark ? QColor(0x24, 0x24, 0x24) : QColor(0xE8, 0xE8, 0xE7));
        Painter.setPen(Dark ? Qt::white : Qt::black);
        Painter.drawText(QRect(F.x(), F.y(), F.width(), 32), Qt::AlignCenter,
                         QStringLiteral("Window %1").arg(Seed + 1));
        auto Window = NewWindow(F.width(), F.height() - 32, Dark, Seed);
        Window->ensurePolished();
        Window->layout()->activate();
        Window->render(&Painter, QPoint(F.x(), F.y() + 32));
        ++Seed;
    }
    Painter.end();
    return Desktop;
}

QImage RandomPicture()
{
    QImage Picture(3840, 2160, QImage::Format_RGB32);
    std::mt19937 Rng(0xB3ECu);
    for (int y = 0; y < Picture.height(); ++y) {
        auto *Row = reinterpret_cast<uint32_t *>(Picture.scanLine(y));
        for (int x = 0; x < Picture.width(); ++x)
            Row[x] = Rng() | 0xFF000000u;
    }
    return Picture;
}

const QImage &Desktop()
{
    static const QImage Picture = DesktopPicture();
    return Picture;
}

const QImage &Random()
{
    static const QImage Picture = RandomPicture();
    return Picture;
}

// The window's default area at factor 2, from the middle of the desktop's first window.
const QImage &WindowArea()
{
    static const QImage Picture = Desktop().copy(600, 420, 97, 89);
    return Picture;
}

enum class TRun { Warm, Cold, Reference };

void BM_Apply(benchmark::State &state, const QImage *source, TColourView v, TColourKernels k,
              TRun run)
{
    QImage Work = source->copy();
    auto Transform = std::make_unique<TColourTransform>();
    for (auto _ : state) {
        std::memcpy(Work.bits(), source->constBits(), size_t(source->sizeInBytes()));
        if (run == TRun::Cold)
            Transform = std::make_unique<TColourTransform>();
        const auto Start = std::chrono::steady_clock::now();
        if (run == TRun::Reference)
            TColourTransform::ApplyReference(v, Work.bits(), Work.bytesPerLine(), Work.width(),
                                             Work.height());
        else
            Transform->Apply(v, Work.bits(), Work.bytesPerLine(), Work.width(), Work.height(), k);
        const auto End = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Work.bits());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(End - Start).count());
    }
    state.counters["ns/pixel"] =
        benchmark::Counter(double(state.iterations()) * source->width() * source->height(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::string Word(TColours c)
{
    const QString W = view::ColoursFileWord(c, 50);
    return W.isEmpty() ? std::string("as-they-are") : W.toStdString();
}

void Register()
{
    const std::vector<TColourKernels> Kernels =
        view::CpuHasAvx2() ? std::vector{TColourKernels::Avx2, TColourKernels::Scalar}
                           : std::vector{TColourKernels::Scalar};
    const auto KernelName = [](TColourKernels k) {
        return k == TColourKernels::Avx2 ? "avx2" : "scalar";
    };
    for (int c = 1; c < view::ColoursCount; ++c) {
        const TColourView V{TColours(c), 50};
        for (TColourKernels K : Kernels) {
            const std::string Tail = std::string("/") + KernelName(K);
            benchmark::RegisterBenchmark(("Desktop3840x2160/" + Word(V.colours) + Tail).c_str(),
                                         BM_Apply, &Desktop(), V, K, TRun::Warm)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Random3840x2160/" + Word(V.colours) + Tail).c_str(),
                                         BM_Apply, &Random(), V, K, TRun::Warm)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Window97x89/" + Word(V.colours) + Tail).c_str(),
                                         BM_Apply, &WindowArea(), V, K, TRun::Warm)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Window97x89Cold/" + Word(V.colours) + Tail).c_str(),
                                         BM_Apply, &WindowArea(), V, K, TRun::Cold)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("Window97x89Reference/" + Word(V.colours)).c_str(), BM_Apply,
                                     &WindowArea(), V, TColourKernels::Scalar, TRun::Reference)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Desktop3840x2160Reference/protanopia", BM_Apply, &Desktop(),
                                 TColourView{TColours::Protanopia}, TColourKernels::Scalar,
                                 TRun::Reference)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
}

// The pictures' distinct colours, for the record.
size_t DistinctColours(const QImage &Picture)
{
    std::vector<bool> Seen(size_t(1) << 24);
    size_t Count = 0;
    for (int y = 0; y < Picture.height(); ++y) {
        const auto *Row = reinterpret_cast<const uint32_t *>(Picture.constScanLine(y));
        for (int x = 0; x < Picture.width(); ++x) {
            const uint32_t C = Row[x] & 0xFFFFFFu;
            if (!Seen[C]) {
                Seen[C] = true;
                ++Count;
            }
        }
    }
    return Count;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    benchmark::Initialize(&argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--save-desktop") {
        Desktop().save(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    benchmark::AddCustomContext("desktop_colours", std::to_string(DistinctColours(Desktop())));
    benchmark::AddCustomContext("window_area_colours",
                                std::to_string(DistinctColours(WindowArea())));
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
