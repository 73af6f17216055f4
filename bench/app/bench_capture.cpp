// Time of the magnifier's capture tick on a private 3840 × 2160 Xvfb showing
// the test picture.
//
//   Screen/<read>/<W>x<H>/F<f>     the screen layer alone: StretchBlt from the
//                                  X screen into an existing W × H Format_RGB32
//                                  picture, the source W/F × H/F around the
//                                  middle of the screen; <read> is shm or
//                                  getimage (GLIMRA_NO_SHM).
//   Screen/CursorPos, Screen/Pixel one pointer query, one 1 × 1 GetImage: a
//                                  bare round trip to the server.
//   Tick/<shown|hidden>/<W>x<H>/F<f>
//                                  one TMagniForm::Timer1Timer() with the X11
//                                  screen, the picture W × H. "shown": the
//                                  window is mapped, so repaint() draws into
//                                  the backing store and flushes it to the X
//                                  server, as in the running program; "hidden":
//                                  the window is never shown, repaint() does
//                                  nothing, so the figure is the capture alone.
//   PortalTick/<monitor>/<W>x<H>/F<f>
//                                  the same tick, window shown, with the portal
//                                  screen of a Wayland desktop: the test rig's
//                                  fake portal streams the pattern on one
//                                  monitor of <monitor> through PipeWire. The
//                                  tick copies its area out of the newest
//                                  frame the stream handed over. Built when the
//                                  test rig is (tests/support/PortalRig).
//   PortalMove/readout             the portal screen's readout delay: from
//                                  the fake desktop's pointer move (its
//                                  control call made) until the status line
//                                  shows the new position, the window's event
//                                  loop waiting for events as in the program.
//                                  Includes the fake's frame and PipeWire's
//                                  hand-over; the moves are 40 ms apart, above
//                                  the fake's frame interval.
//   Smooth/shown/<W>x<H>/F<f>      the shown tick with Smooth ticked: the area
//                                  resampled into the picture.
//   Inspector/<closed|open|open-nospacing>/<W>x<H>/F<f>
//                                  the shown tick with a reference point set,
//                                  the Inspector closed, open with its spacing
//                                  (two line reads, the marks over the
//                                  picture), or open without it; open, the
//                                  Inspector's window is redrawn as well. The
//                                  pointer is in the middle of the screen, on
//                                  a white line of the pattern that runs
//                                  from top to bottom: the spacing's column
//                                  is read and walked whole.
//   Inspector/<closed|open>-near/<W>x<H>/F<f>
//                                  the same a few pixels away, inside a
//                                  16-pixel square of the pattern: edges
//                                  near the pointer, as on most desktops.
//   View/<colours|marks>/<W>x<H>/F<f>
//                                  the shown tick with the view's colours
//                                  (the captured area transformed before it
//                                  is enlarged) or with the grid, the mark
//                                  and the crosshair over the picture;
//                                  as-they-are is the plain tick.
//
// All times are wall-clock (UseRealTime): much of the work happens in the X
// server, which is another process. The CPU column is this process's CPU time
// (all its threads: the smooth tick resamples on two; PortalTick: the tick's
// thread), the counter server_cpu_ms the X server's, both per iteration.

#include "Controls.h"
#include "Inspector.h"
#include "ScreenDC.h"
#include "portal/PortalPlatform.h"
#include "x11/X11Platform.h"
#include "Unit2.h"
#include "XServer.h"
#if __has_include("HotKeys.h")
#include "HotKeys.h"  // complete type for the window's optional hot keys
#endif

#include <QApplication>
#include <QCheckBox>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>

#ifdef GLIMRA_BENCH_PORTAL
#include "PortalRig.h"
#endif

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ScreenW = 3840, ScreenH = 2160;
constexpr QPoint Middle(ScreenW / 2, ScreenH / 2);

// The picture is the client area less 80 × 73 (see TMagniForm::LayoutControls).
constexpr QSize PictureMargin(80, 73);

struct PictureSize {
    const char *name;
    int w, h;
};
constexpr PictureSize Sizes[] = {{"193x177", 193, 177}, {"3840x2160", 3840, 2160}};

struct Factor {
    int factor, index;  // index in the radio group: 1 2 3 4 8 16 32 64
};
constexpr Factor Factors[] = {{1, 0}, {2, 1}, {8, 4}};

std::unique_ptr<platform::ScreenDC> ShmDC, GetImageDC;
testsupport::XClient *User = nullptr;
pid_t ServerPid = 0;

// The Xvfb this program started: the child process named Xvfb.
pid_t FindServer()
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return 0;
    pid_t found = 0;
    while (dirent *entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(Xvfb)") == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid())
            found = pid;
    }
    closedir(proc);
    return found;
}

// CPU time the X server has used so far, in nanoseconds, from the scheduler's
// per-thread accounts.
double ServerCpuNs()
{
    if (!ServerPid)
        return 0;
    const std::string dir = "/proc/" + std::to_string(ServerPid) + "/task";
    DIR *tasks = opendir(dir.c_str());
    if (!tasks)
        return 0;
    double ns = 0;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream schedstat(dir + "/" + entry->d_name + "/schedstat");
        double run = 0;
        if (schedstat >> run)
            ns += run;
    }
    closedir(tasks);
    return ns;
}

// Reports the server's CPU time per iteration, in ms, as the counter
// "server_cpu_ms"; the CPU column is this process's own.
class ServerCpu {
public:
    ServerCpu() : FStart(ServerCpuNs()) {}
    void Report(benchmark::State &state) const
    {
        if (!ServerPid || state.iterations() == 0)
            return;
        state.counters["server_cpu_ms"] =
            (ServerCpuNs() - FStart) / 1e6 / double(state.iterations());
    }

private:
    double FStart;
};

void ScreenCase(benchmark::State &state, platform::ScreenDC *dc, PictureSize size, int factor)
{
    QImage picture(size.w, size.h, QImage::Format_RGB32);
    const int w = size.w / factor, h = size.h / factor;
    const QRect src(Middle.x() - w / 2, Middle.y() - h / 2, w, h);
    // The first read of a size sets up the shared segment; not timed.
    dc->StretchBlt(picture, src);
    const ServerCpu server;
    for (auto _ : state) {
        dc->StretchBlt(picture, src);
        benchmark::DoNotOptimize(picture.constBits());
    }
    server.Report(state);
    state.SetLabel(dc->ReadMethod());
}

// One request and its reply: the floor under every read of the screen.
void RoundTripCase(benchmark::State &state, platform::ScreenDC *dc, bool pixel)
{
    const ServerCpu server;
    for (auto _ : state) {
        if (pixel)
            benchmark::DoNotOptimize(dc->Pixel(Middle.x(), Middle.y()));
        else
            benchmark::DoNotOptimize(dc->CursorPos());
    }
    server.Report(state);
}

// Gives the form the client size that makes the picture `size`, and lays the
// controls out even while the window is not shown.
bool SizeForm(TMagniForm &form, PictureSize size, bool shown)
{
    const QSize client = QSize(size.w, size.h) + PictureMargin;
    const QSize old = form.size();
    form.resize(client);
    if (shown) {
        // The picture's top left corner at the screen's: the whole 4K picture
        // is visible, so every pixel is flushed to the server.
        form.move(size.w == ScreenW ? QPoint(-8, -56) : TMagniForm::DesignedPosition);
        for (int i = 0; i < 50 && form.Image1->DeviceSize() != QSize(size.w, size.h); ++i)
            QTest::qWait(10);
        QTest::qWait(50);
    } else {
        QResizeEvent event(client, old);
        QApplication::sendEvent(&form, &event);
    }
    return form.Image1->DeviceSize() == QSize(size.w, size.h);
}

// The Inspector beside the ticking window.
enum class InspectorMode { None, Closed, Open, OpenNoSpacing, ClosedNear, OpenNear };

// One measured tick, a function of its own so that a profiler can be told
// to count inside it alone (callgrind's --toggle-collect='*OneTick*').
[[gnu::noinline]] void OneTick(TMagniForm &form, bool shown)
{
    form.Timer1Timer();
    // The tick's picture and status text are painted and sent to the
    // server when it returns to the event loop: part of the tick's cost.
    if (shown)
        QApplication::processEvents();
}

void ViewTickCase(benchmark::State &state, bool shown, PictureSize size, Factor factor, bool smooth,
                  InspectorMode inspector, TPictureView view)
{
    // Near edges: inside a 16-pixel square of the pattern.
    const bool near =
        inspector == InspectorMode::ClosedNear || inspector == InspectorMode::OpenNear;
    const QPoint pointer = near ? Middle + QPoint(8, 4) : Middle;
    if (inspector == InspectorMode::ClosedNear)
        inspector = InspectorMode::Closed;
    else if (inspector == InspectorMode::OpenNear)
        inspector = InspectorMode::Open;
    MagFactor = 2;
    RefPoint = QPoint(0, 0);
    TMagniForm form(platform::CreateX11ScreenDC());
    if (shown) {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) {
            state.SkipWithError("the window was not exposed");
            return;
        }
    }
    if (!SizeForm(form, size, shown)) {
        state.SkipWithError("the picture does not have the wanted size");
        return;
    }
    form.RadioGroup1->SetItemIndex(factor.index);
    form.CheckBox1->setChecked(smooth);
    if (MagFactor != factor.factor) {
        state.SkipWithError("the factor was not set");
        return;
    }
    form.SetView(view);
    if (inspector != InspectorMode::None) {
        RefPoint = Middle + QPoint(150, 150);
        if (inspector != InspectorMode::Closed) {
            form.ToggleInspector();
            form.Inspector()->SpacingBox->setChecked(inspector == InspectorMode::Open);
            if (!QTest::qWaitForWindowExposed(form.Inspector())) {
                state.SkipWithError("the Inspector was not exposed");
                return;
            }
        }
    }
    User->MovePointer(pointer.x(), pointer.y());
    User->Sync();
    form.Timer1Timer();
    QApplication::processEvents();

    const ServerCpu server;
    for (auto _ : state)
        OneTick(form, shown);
    // Includes the server's share of the event processing between ticks.
    server.Report(state);
    if (form.Image1->Picture().size() != QSize(size.w, size.h))
        state.SkipWithError("the tick made a picture of the wrong size");
    state.SetLabel(form.ScreenDC()->ReadMethod());
}

void TickCase(benchmark::State &state, bool shown, PictureSize size, Factor factor,
              bool smooth = false, InspectorMode inspector = InspectorMode::None)
{
    ViewTickCase(state, shown, size, factor, smooth, inspector, {});
}

#ifdef GLIMRA_BENCH_PORTAL
testsupport::PortalRig *Rig = nullptr;

struct MonitorSize {
    const char *name;
    int w, h;
};
constexpr MonitorSize Monitors[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};

void PortalTickCase(benchmark::State &state, MonitorSize monitor, PictureSize size, Factor factor)
{
    MagFactor = 2;
    RefPoint = QPoint(0, 0);
    if (!Rig) {
        state.SkipWithError("no portal rig");
        return;
    }
    if (!Rig->SetMonitors({{0, 0, monitor.w, monitor.h}})) {
        state.SkipWithError("the rig refused the monitor");
        return;
    }
    TMagniForm form(platform::CreatePortalScreenDC());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form) || !SizeForm(form, size, true)) {
        state.SkipWithError("the window was not shown at the wanted size");
        return;
    }
    form.RadioGroup1->SetItemIndex(factor.index);
    form.BitBtn1Click();
    const QPoint middle(monitor.w / 2, monitor.h / 2);
    // Pointer moves make the still desktop send frames.
    for (int i = 0; i < 100 && !(form.Timer1->isActive() && form.ScreenDC()->HasPicture() &&
                                 form.ScreenDC()->CursorPos() == middle);
         ++i) {
        Rig->SetPointer(middle.x(), middle.y() + (i % 2 ? 0 : 1));
        QTest::qWait(50);
        Rig->SetPointer(middle.x(), middle.y());
        QTest::qWait(50);
    }
    if (!form.Timer1->isActive() || !form.ScreenDC()->HasPicture()) {
        state.SkipWithError("no picture from the portal");
        return;
    }
    // Only the tick is measured: the timer's own ticks stay out.
    form.Timer1->stop();
    form.Timer1Timer();
    QApplication::processEvents();
    const ServerCpu server;
    int i = 0;
    for (auto _ : state) {
        // A still stream lets the tick rest: the reference point, one pixel
        // off every other tick, makes each one draw (and adds " Dx=..." to
        // every other status line).
        RefPoint = QPoint(++i % 2, 0);
        form.Timer1Timer();
        QApplication::processEvents();
    }
    RefPoint = QPoint(0, 0);
    server.Report(state);
    if (form.Image1->Picture().size() != QSize(size.w, size.h))
        state.SkipWithError("the tick made a picture of the wrong size");
    state.SetLabel(form.ScreenDC()->ReadMethod());
}

void PortalMoveCase(benchmark::State &state)
{
    MagFactor = 2;
    RefPoint = QPoint(0, 0);
    if (!Rig || !Rig->SetMonitors({{0, 0, 1920, 1080}})) {
        state.SkipWithError("no portal rig");
        return;
    }
    TMagniForm form(platform::CreatePortalScreenDC());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    form.BitBtn1Click();
    for (int i = 0; i < 100 && !(form.Timer1->isActive() && form.ScreenDC()->HasPicture()); ++i) {
        Rig->SetPointer(500, 500 + i % 2);
        QTest::qWait(50);
    }
    if (!form.Timer1->isActive() || !form.ScreenDC()->HasPicture()) {
        state.SkipWithError("no picture from the portal");
        return;
    }
    // A timer that wakes the loop should an event never come.
    QTimer safety;
    safety.start(1000);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTest::qWait(40);
        const QPoint p(400 + i % 2 * 300, 300 + i % 3 * 100);
        const QString shown = QString::asprintf(" x=%d, y=%d;", p.x(), p.y());
        ++i;
        state.ResumeTiming();
        Rig->SetPointer(p.x(), p.y());
        while (!form.StatusText().endsWith(shown))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    form.BitBtn1Click();
}
#endif

// The fastest repetition: the figure least disturbed by other load.
double Fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void Register()
{
    for (const PictureSize &size : Sizes) {
        for (const Factor &f : Factors) {
            for (auto [name, dc] :
                 {std::pair{"shm", ShmDC.get()}, std::pair{"getimage", GetImageDC.get()}}) {
                const std::string id = std::string("Screen/") + name + "/" + size.name + "/F" +
                                       std::to_string(f.factor);
                benchmark::RegisterBenchmark(id.c_str(), ScreenCase, dc, size, f.factor)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond)
                    ->ComputeStatistics("min", Fastest);
            }
        }
    }
    benchmark::RegisterBenchmark("Screen/CursorPos", RoundTripCase, ShmDC.get(), false)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Fastest);
    benchmark::RegisterBenchmark("Screen/Pixel", RoundTripCase, ShmDC.get(), true)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Fastest);
    for (bool shown : {false, true}) {
        for (const PictureSize &size : Sizes) {
            for (const Factor &f : Factors) {
                const std::string id = std::string("Tick/") + (shown ? "shown" : "hidden") + "/" +
                                       size.name + "/F" + std::to_string(f.factor);
                benchmark::RegisterBenchmark(id.c_str(), TickCase, shown, size, f, false,
                                             InspectorMode::None)
                    ->UseRealTime()
                    ->MeasureProcessCPUTime()
                    ->Unit(benchmark::kMillisecond)
                    ->ComputeStatistics("min", Fastest);
            }
        }
    }
#ifdef GLIMRA_BENCH_PORTAL
    for (const MonitorSize &monitor : Monitors)
        for (const PictureSize &size : Sizes)
            for (const Factor &f : Factors) {
                const std::string id = std::string("PortalTick/") + monitor.name + "/" + size.name +
                                       "/F" + std::to_string(f.factor);
                benchmark::RegisterBenchmark(id.c_str(), PortalTickCase, monitor, size, f)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond)
                    ->ComputeStatistics("min", Fastest);
            }
    benchmark::RegisterBenchmark("PortalMove/readout", PortalMoveCase)
        ->UseRealTime()
        ->Iterations(100)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", Fastest);
#endif
    // The shown tick at the default size beside the Inspector.
    for (const Factor &f : Factors) {
        for (auto [name, mode] :
             {std::pair{"closed", InspectorMode::Closed}, std::pair{"open", InspectorMode::Open},
              std::pair{"open-nospacing", InspectorMode::OpenNoSpacing},
              std::pair{"closed-near", InspectorMode::ClosedNear},
              std::pair{"open-near", InspectorMode::OpenNear}}) {
            const std::string id = std::string("Inspector/") + name + "/" + Sizes[0].name + "/F" +
                                   std::to_string(f.factor);
            benchmark::RegisterBenchmark(id.c_str(), TickCase, true, Sizes[0], f, false, mode)
                ->UseRealTime()
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", Fastest);
        }
    }
    // The shown tick at the default size with the view's colours and marks,
    // beside the plain one.
    for (const Factor &f : Factors) {
        for (auto [name, colours, marks] :
             {std::tuple{"as-they-are", view::TColours::AsTheyAre, false},
              std::tuple{"deuteranopia", view::TColours::Deuteranopia, false},
              std::tuple{"tritanopia", view::TColours::Tritanopia, false},
              std::tuple{"deuteranomaly", view::TColours::Deuteranomaly, false},
              std::tuple{"invert-lightness", view::TColours::InvertLightness, false},
              std::tuple{"grid-mark-crosshair", view::TColours::AsTheyAre, true}}) {
            TPictureView v;
            v.colours.colours = colours;
            v.marks = {marks, marks, marks};
            const std::string id =
                std::string("View/") + name + "/" + Sizes[0].name + "/F" + std::to_string(f.factor);
            benchmark::RegisterBenchmark(id.c_str(), ViewTickCase, true, Sizes[0], f, false,
                                         InspectorMode::None, v)
                ->UseRealTime()
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", Fastest);
        }
    }
    // The same tick with Smooth ticked, shown: the resampled picture.
    for (const PictureSize &size : Sizes) {
        for (const Factor &f : Factors) {
            const std::string id =
                std::string("Smooth/shown/") + size.name + "/F" + std::to_string(f.factor);
            benchmark::RegisterBenchmark(id.c_str(), TickCase, true, size, f, true,
                                         InspectorMode::None)
                ->UseRealTime()
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", Fastest);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    testsupport::XvfbServer server(ScreenW, ScreenH);
    if (!server.Running()) {
        std::fprintf(stderr, "bench_capture: Xvfb did not start\n");
        return 1;
    }
    testsupport::XClient user;
    if (!user.ShowPattern()) {
        std::fprintf(stderr, "bench_capture: cannot put the test picture on the screen\n");
        return 1;
    }
    User = &user;
    ServerPid = FindServer();

    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    ShmDC = platform::CreateX11ScreenDC();
    setenv("GLIMRA_NO_SHM", "1", 1);
    GetImageDC = platform::CreateX11ScreenDC();
    unsetenv("GLIMRA_NO_SHM");
    if (!ShmDC || !GetImageDC) {
        std::fprintf(stderr, "bench_capture: the X screen cannot be read\n");
        return 1;
    }
    if (std::string(ShmDC->ReadMethod()) != "shm")
        std::fprintf(stderr,
                     "bench_capture: MIT-SHM is not available; both rows read with GetImage\n");

#ifdef GLIMRA_BENCH_PORTAL
    // The portal screen's desktop: the rig's bus, state folder and session;
    // the window stays on the Xvfb, as on XWayland.
    testsupport::PortalRig rig;
    if (rig.Running()) {
        Rig = &rig;
        for (const auto &[name, value] : rig.ClientEnvironment())
            setenv(name.c_str(), value.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
    } else {
        std::fprintf(stderr, "bench_capture: the portal rig did not start: %s\n",
                     rig.Error().c_str());
    }
#endif

    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ShmDC.reset();
    GetImageDC.reset();
    return 0;
}
