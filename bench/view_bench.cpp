// The live floor view: one full repaint of every floor (what a paint of the
// warehouse panel costs), and the CPU share of the 20 ms refresh timer while
// the panel is on screen, idle and with the carrier moving on every tick; the
// share of a move at 100,000 places beside repainting every floor in the same run.
//
//   build/bench/bench_view_bench --benchmark_min_time=0.5
//   VEXA3_VIEW_PICTURE=/tmp/view.png build/bench/bench_view_bench   (also saves the picture)
//
// The default size is the default warehouse (12 x 10 places, 3 floors) with
// the default options (layout 0, flags, frame, gradient, AutoScale) on a
// 1280 x 800 panel; half the places hold a pallet.

#include "offscreen_main.h"
#include "rounds.h"
#include "base/ini_file.h"
#include "mainwindow/visual_refresh.h"
#include "mainwindow/visual_warehouse.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace
{

struct ViewWorld {
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    UNPACKER unpacker;
    VISUAL_DEVICES devices;
    TFastIniFile ini{"/nonexistent/view-bench.ini", true};
    QWidget panel;
    std::unique_ptr<TVisualWareHouse> view;

    ViewWorld(int sx, int sy, int sz, QSize size)
    {
        setup.SetDefaults();
        setup.Size = WHPOS(sx, sy, sz);
        setup.UseOperative = true;
        setup.EnableHardware = true;
        model.Build(sx, sy, sz);
        std::mt19937 rng(7);
        int number = 55;
        for (int i = 0; i < model.PlaceCount(); ++i)
            if (rng() % 2 == 0)
                model.GetPlaceByIndex(i)->SetCargoNumber(number++);
        devices.liftFloor = 0;
        devices.carrierLt.positionCm = 600;
        devices.carrierLt.sampled = true;
        devices.gripperLt.positionCm = 36;
        VISUAL_SOURCES src;
        src.model = &model;
        src.setup = &setup;
        src.unpacker = &unpacker;
        src.devices = [this](VISUAL_DEVICES &out) {
            out = devices;
            return true;
        };
        src.skinColour = [] { return QColor(212, 208, 200); };
        src.settings = &ini;
        panel.resize(size);
        view = std::make_unique<TVisualWareHouse>(&panel, src);
        view->SetBounds(0, 0, size.width(), size.height());
        view->SetCarrierFloor(0);
        view->SetCarrierX(600);
    }
    ~ViewWorld()
    {
        view.reset();
        ini.SetModified(false);
    }
};

void FullRepaint(benchmark::State &state, int sx, int sy, int sz, QSize size)
{
    ViewWorld w(sx, sy, sz, size);
    // What a paint of the panel does: every frame renders its picture.
    for (auto _ : state) {
        for (int i = 0; i < w.view->FrameCount(); ++i)
            benchmark::DoNotOptimize(w.view->Frame(i)->Render().constBits());
    }
    state.counters["frames"] = w.view->FrameCount();
    state.counters["scale"] = int(w.setup.Scale);
    if (const char *out = std::getenv("VEXA3_VIEW_PICTURE"); out && sz == 3)
        w.view->Render().save(QString::fromLocal8Bit(out));
}

void BM_FullRepaint_3x12x10(benchmark::State &state)
{
    FullRepaint(state, 12, 10, 3, QSize(1280, 800));
}
BENCHMARK(BM_FullRepaint_3x12x10)->Unit(benchmark::kMillisecond);

void BM_FullRepaint_8x40x60(benchmark::State &state)
{
    FullRepaint(state, 40, 60, 8, QSize(1280, 800));
}
BENCHMARK(BM_FullRepaint_8x40x60)->Unit(benchmark::kMillisecond);

void BM_FullRepaint_8x40x60_Large(benchmark::State &state)
{
    FullRepaint(state, 40, 60, 8, QSize(1920, 1080));
}
BENCHMARK(BM_FullRepaint_8x40x60_Large)->Unit(benchmark::kMillisecond);

// One floor of the large warehouse with nothing clipped: the whole plan at 1:400.
void BM_WholeFloor_40x60_Unclipped(benchmark::State &state)
{
    ViewWorld w(40, 60, 8, QSize(1520, 1480));
    w.setup.AutoScale = false;
    w.setup.Scale = 4;
    w.view->SetLayoutType(TVisualWareHouse::LayoutCarrier);
    w.view->SetCarrierFloor(0);
    w.view->SetCarrierX(600);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.view->Frame(0)->Render().constBits());
    state.counters["places"] = 40 * 60;
}
BENCHMARK(BM_WholeFloor_40x60_Unclipped)->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The panel on the (offscreen) screen and the refresh timer at 20 ms for `ms`
// milliseconds: CPU time of the process over wall time; 1.0 is one whole core.
// `whole` repaints every floor on every tick, as the view did before it repainted
// only what the devices change: the same-run baseline of a move.
double TimerShareOnce(ViewWorld &w, TVisualRefresh &refresh, bool moving, bool whole, int ms, int &ticks,
                      int &repaints)
{
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (moving)
            w.devices.carrierLt.positionCm = 300 + (ticks * 7) % 1500; // 3.5 m/s
        ++ticks;
        const bool repainted = refresh.Tick(w.view.get());
        if (repainted && whole)
            w.view->Repaint();
        repaints += repainted ? 1 : 0;
    });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu0 = ProcessCpuSeconds();
    wall.start();
    timer.start();
    loop.exec();
    timer.stop();
    const double cpu = ProcessCpuSeconds() - cpu0;
    return cpu / (double(wall.elapsed()) / 1000.0);
}

void TimerShare(benchmark::State &state, bool moving)
{
    ViewWorld w(12, 10, 3, QSize(1280, 800));
    w.panel.show();
    QApplication::processEvents();
    TVisualRefresh refresh;
    int ticks = 0, repaints = 0;
    for (auto _ : state)
        state.counters["cpu_share"] = TimerShareOnce(w, refresh, moving, false, 2000, ticks, repaints);
    state.counters["ticks"] = ticks;
    state.counters["repaints"] = repaints;
    state.counters["paints"] = w.view->Frame(0)->RenderCount();
}

void BM_TimerShare_Idle(benchmark::State &state)
{
    TimerShare(state, false);
}
BENCHMARK(BM_TimerShare_Idle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TimerShare_CarrierMoving(benchmark::State &state)
{
    TimerShare(state, true);
}
BENCHMARK(BM_TimerShare_CarrierMoving)->Iterations(1)->Unit(benchmark::kMillisecond);

// Five rounds, each the carrier moving for two seconds as the view repaints it
// (only what changed) and for two seconds with every floor repainted on every
// tick (the baseline); the medians of the shares and of the rounds' ratios, and
// the ratio's spread. Arguments: rows, places, floors, layout.
void BM_MovingShare(benchmark::State &state)
{
    const int sx = int(state.range(0)), sy = int(state.range(1)), sz = int(state.range(2));
    ViewWorld w(sx, sy, sz, QSize(1280, 800));
    w.view->SetLayoutType(int(state.range(3)));
    w.view->SetBounds(0, 0, 1280, 800);
    w.panel.show();
    QApplication::processEvents();
    TVisualRefresh refresh;
    int ticks = 0, repaints = 0;
    std::vector<double> shares, wholes, ratios;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const double share = TimerShareOnce(w, refresh, true, false, 2000, ticks, repaints);
            const double whole = TimerShareOnce(w, refresh, true, true, 2000, ticks, repaints);
            shares.push_back(share);
            wholes.push_back(whole);
            ratios.push_back(share / whole);
        }
    }
    state.counters["share"] = Median(shares);
    state.counters["share_max"] = *std::max_element(shares.begin(), shares.end());
    state.counters["whole_share"] = Median(wholes);
    PutRatio(state, "ratio", ratios);
    state.counters["places"] = sx * sy * sz;
    state.counters["frames"] = w.view->FrameCount();
}
// The demo rack and 100,000 places, all floors side by side and the carrier's floor alone.
BENCHMARK(BM_MovingShare)
    ->Args({12, 10, 3, TVisualWareHouse::LayoutAll})
    ->Args({200, 50, 10, TVisualWareHouse::LayoutAll})
    ->Args({200, 50, 10, TVisualWareHouse::LayoutCarrier})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return OffscreenBenchmarkMain(argc, argv);
}
