// The exchange-log window "Протокол обмена" on the (offscreen) screen with its defaults (Max
// 2000 rows, the selection following the new row):
//   - AddLineAt: what one line costs once the list holds that many rows (a request row and
//     its note, each followed by the list's layout and paint); BareRepaintAt is its
//     baseline in the same run, the same list only repainted as often;
//   - Trips: the timer path at a given rate of transactions (three texts each);
//   - Flood: the link running flat out against the controller simulator with the window
//     open: the UI thread's share of a core, how late the newest line shows and how many
//     texts still wait when the link stops.
//
//   build/bench/bench_log_window_bench --benchmark_repetitions=5

#include "control/adam_protocol.h"
#include "control/commander.h"
#include "control/form_log.h"
#if __has_include("control/log_list.h")
#include "control/log_list.h"
#else
#include <QListWidget>
#endif
#include "offscreen_main.h"
#include "sim_link.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

namespace
{

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string RequestRow(int i)
{
    return "\nCMD>&3:STATE:X:" + std::to_string(i % 256);
}

const std::string kReply = "\nANS>*3:LIFT:STATE=S10E00F1I1A7AO00:aa";

TFormLog *OpenWindow()
{
    auto *form = new TFormLog;
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
    return form;
}

// Rows put in without following each one, so the fill itself stays quick.
void Fill(TFormLog &form, int rows)
{
    QAction *follow = form.findChild<QAction *>("pmShowNew");
    follow->setChecked(false);
    for (int i = 0; i < rows; ++i)
        form.AddLine(RequestRow(i));
    follow->setChecked(true);
    QApplication::processEvents();
}

void CloseWindow(TFormLog *form)
{
    form->close(); // frees itself
    QApplication::processEvents();
}

// One line at a time, as the timer puts a slow link's lines in: a row, then its note, the
// list laid out and painted after each.
void BM_AddLineAt(benchmark::State &state)
{
    const int rows = int(state.range(0));
    TFormLog *form = OpenWindow();
    form->SetMax(rows);
    Fill(*form, rows);
    int i = 0;
    for (auto _ : state) {
        form->AddLine(RequestRow(i++));
        QApplication::processEvents();
        form->AddLine("12 мс");
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["rows"] = form->List()->count();
    CloseWindow(form);
}
BENCHMARK(BM_AddLineAt)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor of AddLineAt in the same run: the same window with the same rows, its list only
// repainted as often (twice an iteration), nothing added.
void BM_BareRepaintAt(benchmark::State &state)
{
    const int rows = int(state.range(0));
    TFormLog *form = OpenWindow();
    form->SetMax(rows);
    Fill(*form, rows);
    QWidget *view = form->List()->viewport();
    for (auto _ : state) {
        view->repaint();
        view->repaint();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    CloseWindow(form);
}
BENCHMARK(BM_BareRepaintAt)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The 50 ms tick at trips a second (three texts a trip): what the UI thread spends per tick.
void BM_TimerTick(benchmark::State &state)
{
    const int tripsPerSecond = int(state.range(0));
    const int trips = std::max(1, tripsPerSecond / 20);
    TFormLog *form = OpenWindow();
    Fill(*form, form->Max());
    int i = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = ThreadCpuSeconds();
        for (int t = 0; t < trips; ++t) {
            PostToFormLog(RequestRow(i++));
            PostToFormLog(kReply);
            PostToFormLog("1 мс");
        }
        form->Timer1Timer();
        QApplication::processEvents();
        cpu += ThreadCpuSeconds() - cpu0;
    }
    state.counters["texts_per_tick"] = trips * 3;
    // The UI thread's share of a core when a tick comes every 50 ms.
    state.counters["ui_share"] = cpu / (double(state.iterations()) * 0.050);
    CloseWindow(form);
}
BENCHMARK(BM_TimerTick)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The link flat out for one second against the simulator, its traffic into the open window.
void BM_Flood(benchmark::State &state)
{
    CONN_SETTINGS conn;
    std::string error;
    const auto sim = StartUdpSim({"127.0.0.81", "127.0.0.82", "127.0.0.83"}, conn, error);
    if (!sim) {
        state.SkipWithError(error.c_str());
        return;
    }
    ADAM_MSG msg;
    AdamBuild(msg, 3, "STATE", "X");
    const std::string request = msg.text;

    for (auto _ : state) {
        TFormLog *form = OpenWindow();
        Fill(*form, form->Max());
        std::atomic<bool> stop{false};
        std::atomic<long> trips{0};
        std::thread link([&] {
            COMMANDER commander([&] { return conn; });
            commander.SetTrafficSink(&FormLogSink());
            commander.Open();
            char reply[1024];
            while (!stop.load()) {
                commander.ClearAnswers();
                commander.Send(request, true);
                if (commander.WaitForAnswer(1000) && commander.ReadAnswer(reply, sizeof reply) > 0)
                    PostToFormLog(std::to_string(trips.fetch_add(1) % 10) + " мс");
            }
        });
        // One second of flood with the UI thread in its event loop (the 50 ms timer).
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = ThreadCpuSeconds();
        {
            QEventLoop loop;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double cpu = ThreadCpuSeconds() - cpu0;
        const double seconds = double(wall.elapsed()) / 1000.0;
        stop = true;
        link.join();
        // How long the texts posted so far take to show.
        const std::string marker = "\nMARK";
        PostToFormLog(marker);
        QElapsedTimer drain;
        drain.start();
        while (form->List()->count() == 0 ||
               form->List()->item(form->List()->count() - 1)->text() != QString("MARK")) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (drain.elapsed() > 20000)
                break;
        }
        state.counters["ui_share"] = cpu / seconds;
        state.counters["trips_per_s"] = double(trips.load()) / seconds;
        state.counters["drain_ms"] = double(drain.elapsed());
        CloseWindow(form);
    }
}
BENCHMARK(BM_Flood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return OffscreenBenchmarkMain(argc, argv);
}
