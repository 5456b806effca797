// The carrier set-up window with 100 flags: one frame of the flag panel (ruler,
// warehouse picture and the 100 flag frames rendered into a picture), and one drag step
// (a flag moved, the rows laid out again, the panel rendered). The counter
// "share_of_20ms" is the time per frame as a share of a 20 ms frame. PlainPainterSameShapes
// is the baseline of the same run: the same shapes from one plain painter.
//
//   build/bench/bench_setup_view_bench --benchmark_min_time=0.5
#include "offscreen_main.h"
#include "base/ini_file.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{

struct SetupWorld {
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    std::unique_ptr<TNositelSetup> window;
    QImage picture;
    SetupWorld()
    {
        setup.PaletaSize.x = 140;
        setup.DistanceX = 200;
        model.Build(30, 4, 4);
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 30; ++x)
                model.SetRowStopX(x, z, x + 1);
        window = std::make_unique<TNositelSetup>(nullptr, model);
        window->FlagsLoaded = true; // no settings file: nothing to load
        window->resize(1600, 700);
        window->CreateProfile();
        for (int i = 0; i < 100; ++i) {
            TFrameNFlag *f = window->NFlags.CreateFlag(window->PanelMain);
            f->move(f->x(), TFrameNFlag::BaseTop);
            f->SetPos(56 + i * 45); // close enough that the rows stack
            f->SetStop(i + 1);
            f->SetProfileName(window->NProfiles.GetProfile(0)->Profile.Name);
            f->show();
        }
        window->show();
        window->ArrangeFlags();
        window->NFlags.Select(window->NFlags.Get(50));
        QApplication::processEvents();
        picture = QImage(window->PanelMain->size(), QImage::Format_ARGB32_Premultiplied);
    }
    void Frame()
    {
        QPainter p(&picture);
        window->PanelMain->render(&p);
    }
};

// Wall time per frame over a 20 ms frame.
void Report(benchmark::State &state, const QElapsedTimer &clock)
{
    const double perFrame = clock.nsecsElapsed() * 1e-9 / static_cast<double>(state.iterations());
    state.counters["share_of_20ms"] = perFrame / 0.020;
}

void BM_PaintFlagPanel100(benchmark::State &state)
{
    SetupWorld w;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        w.Frame();
    Report(state, clock);
}
BENCHMARK(BM_PaintFlagPanel100)->Unit(benchmark::kMillisecond);

// The floor of PaintFlagPanel100 in the same run: one plain painter draws the same shapes into
// a picture of the same size: the panel's background, and for each flag frame its filled and
// outlined rectangle with its stop number, at the frame's own place.
void BM_PlainPainterSameShapes(benchmark::State &state)
{
    SetupWorld w;
    std::vector<QRect> frames;
    for (int i = 0; i < 100; ++i)
        frames.push_back(w.window->NFlags.Get(i)->geometry());
    const QRect ruler = w.window->PaintBox1->geometry();
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        QPainter p(&w.picture);
        p.fillRect(w.picture.rect(), Qt::lightGray);
        p.fillRect(ruler, Qt::white);
        for (int i = 0; i < 100; ++i) {
            p.fillRect(frames[i], Qt::yellow);
            p.setPen(Qt::black);
            p.drawRect(frames[i].adjusted(0, 0, -1, -1));
            p.drawText(frames[i], Qt::AlignCenter, QString::number(i + 1));
        }
    }
    Report(state, clock);
}
BENCHMARK(BM_PlainPainterSameShapes)->Unit(benchmark::kMillisecond);

void BM_DragStep100(benchmark::State &state)
{
    SetupWorld w;
    TFrameNFlag *f = w.window->NFlags.Get(50);
    int step = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        f->SetPos(56 + 50 * 45 + (step++ % 40) - 20);
        w.window->FlagsMoved();
        w.Frame();
    }
    Report(state, clock);
}
BENCHMARK(BM_DragStep100)->Unit(benchmark::kMillisecond);

void BM_PaintRulerOnly(benchmark::State &state)
{
    SetupWorld w;
    QImage img(w.window->PaintBox1->size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        QPainter p(&img);
        w.window->PaintBox1->render(&p);
    }
    Report(state, clock);
}
BENCHMARK(BM_PaintRulerOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return OffscreenBenchmarkMain(argc, argv);
}
