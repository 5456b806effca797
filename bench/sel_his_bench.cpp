// The history file chooser listing a busy day: about 1 GB of snapshots (VEXA3_BENCH_DAY_MB
// sets another size) of the demo rack, each with the exchange log since the one before,
// beside a plain read of the same files in the same run: the floor of any reader that
// looks at the whole of each file. The chooser's time is that of a changed folder text,
// the list of the window filled.
//
// BM_ChooserListsTheColdDay does the same on a cold page cache: before each listing and
// each plain read the day's files are dropped from the cache (posix_fadvise DONTNEED, which
// needs no privilege), so both read from the disk.

#include "offscreen_main.h"
#include "rounds.h"
#include "model/warehouse_history.h"
#include "service/analyser/form_sel_his.h"
#include "service/history/snapshot_files.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace
{

struct Day {
    QTemporaryDir tmp{QDir::tempPath() + "/vexa3-bench-XXXXXX"};
    std::string folder = tmp.path().toStdString() + "/History/2024/05/06";
    std::vector<std::string> paths;
    std::uint64_t bytes = 0;

    Day()
    {
        const char *mb = std::getenv("VEXA3_BENCH_DAY_MB");
        const std::uint64_t target = (mb ? std::strtoull(mb, nullptr, 10) : 1024) << 20;
        QDir().mkpath(QString::fromStdString(folder));
        // Four kinds of snapshot, 64 KB to 2 MB of log lines, written in turn.
        std::vector<std::string> kinds;
        for (std::size_t logBytes : {64u << 10, 256u << 10, 1u << 20, 2u << 20}) {
            std::vector<std::string> lines;
            std::size_t size = 0;
            for (int i = 0; size < logBytes; ++i) {
                char line[128];
                std::snprintf(line, sizeof line, "%02d:%02d:%02d:%03d:  CMD>#%d:STATE:X;ANS>$%d:LIFT:STATE=S10E00F1I%04XO00",
                              i / 3600000 % 24, i / 60000 % 60, i / 1000 % 60, i % 1000, i % 3 + 1, i % 3 + 1,
                              i & 0xFFFF);
                lines.emplace_back(line);
                size += lines.back().size() + 8;
            }
            std::vector<std::string_view> pieces(lines.begin(), lines.end());
            WAREHOUSE_HISTORY s;
            s.Resize(12, 10, 3);
            kinds.push_back(s.FileBytes(&pieces));
        }
        for (int n = 0; bytes < target; ++n) {
            const std::string &file = kinds[static_cast<std::size_t>(n) % kinds.size()];
            char name[32];
            std::snprintf(name, sizeof name, "/%02d_%02d_%02d.his", n / 3600 % 24, n / 60 % 60, n % 60);
            paths.push_back(folder + name);
            std::ofstream(paths.back(), std::ios::binary) << file;
            bytes += file.size();
        }
        // On the disk, so that the cache can let go of them.
        for (const std::string &path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fdatasync(fd);
                ::close(fd);
            }
        }
    }
};

// Drops the day's files from the page cache; false when one could not be dropped.
bool DropFromCache(const Day &d)
{
    bool ok = true;
    for (const std::string &path : d.paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ok = ok && fd >= 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    return ok;
}

Day &TheDay()
{
    static Day d;
    return d;
}

void Report(benchmark::State &state, const Day &d)
{
    state.counters["files"] = static_cast<double>(d.paths.size());
    state.counters["MB"] = static_cast<double>(d.bytes >> 20);
}

std::size_t PlainRead(const Day &d)
{
    std::size_t total = 0;
    std::string bytes;
    for (const std::string &path : d.paths) {
        history::ReadLogBytes(path, bytes);
        total += bytes.size();
    }
    return total;
}

void BM_PlainReadOfTheDay(benchmark::State &state)
{
    Day &d = TheDay();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainRead(d));
    Report(state, d);
}

// Each round times a plain read of the day (outside the benchmark's time) and then the
// listing; ratio is the median over the rounds of listing / plain read.
void BM_ChooserListsTheDay(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Day &d = TheDay();
    TFormSelHis chooser;
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        const Clock::time_point a = Clock::now();
        benchmark::DoNotOptimize(PlainRead(d));
        const Clock::time_point b = Clock::now();
        chooser.DirectoryEdit1->setText(QString());
        state.ResumeTiming();
        const Clock::time_point c = Clock::now();
        chooser.DirectoryEdit1->setText(QString::fromStdString(d.folder));
        const Clock::time_point e = Clock::now();
        benchmark::DoNotOptimize(chooser.ListBox1->count());
        ratios.push_back(std::chrono::duration<double>(e - c).count() / std::chrono::duration<double>(b - a).count());
    }
    if (chooser.ListBox1->count() != static_cast<int>(d.paths.size()))
        state.SkipWithError("not every snapshot listed");
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    Report(state, d);
}

// Each round drops the day from the cache, times a plain read (outside the benchmark's
// time), drops it again and times the listing; ratio as above, both cold.
void BM_ChooserListsTheColdDay(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Day &d = TheDay();
    TFormSelHis chooser;
    std::vector<double> ratios, plains, listings;
    for (auto _ : state) {
        state.PauseTiming();
        chooser.DirectoryEdit1->setText(QString());
        if (!DropFromCache(d)) {
            state.SkipWithError("the day could not be dropped from the page cache");
            break;
        }
        const Clock::time_point a = Clock::now();
        benchmark::DoNotOptimize(PlainRead(d));
        const Clock::time_point b = Clock::now();
        DropFromCache(d);
        state.ResumeTiming();
        const Clock::time_point c = Clock::now();
        chooser.DirectoryEdit1->setText(QString::fromStdString(d.folder));
        const Clock::time_point e = Clock::now();
        benchmark::DoNotOptimize(chooser.ListBox1->count());
        plains.push_back(std::chrono::duration<double, std::milli>(b - a).count());
        listings.push_back(std::chrono::duration<double, std::milli>(e - c).count());
        ratios.push_back(std::chrono::duration<double>(e - c).count() / std::chrono::duration<double>(b - a).count());
    }
    if (ratios.empty())
        return;
    if (chooser.ListBox1->count() != static_cast<int>(d.paths.size()))
        state.SkipWithError("not every snapshot listed");
    std::sort(ratios.begin(), ratios.end());
    std::sort(plains.begin(), plains.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    state.counters["plain_cold_ms"] = plains[plains.size() / 2];
    // Every listing counts: the slowest is the figure a user may meet.
    PutRatio(state, "list_ms", listings);
    Report(state, d);
}

BENCHMARK(BM_PlainReadOfTheDay)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChooserListsTheDay)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChooserListsTheColdDay)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char **argv)
{
    return OffscreenBenchmarkMain(argc, argv);
}
