// Load and save of a generated settings file of 100,000 and of 1,000,000 lines, beside a
// plain read of the same file split into lines, all in MB/s of the file's size.
// BM_IniLoadBesidePlain times the two in turn in each round of one run: ratio is the
// load's speed over the plain read's, the median of the rounds with its spread.

#include "base/codepage.h"
#include "base/file.h"
#include "base/ini_file.h"
#include "rounds.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace
{

struct BenchFile {
    std::string folder;
    std::string path;
    std::size_t size = 0;

    explicit BenchFile(int totalLines)
    {
        char tmpl[] = "/tmp/vexa3-ini-bench-XXXXXX";
        folder = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        path = folder + "/Vexa.ini";
        // Sections like the warehouse state: one per row, a few keys each, some
        // Cyrillic text, and one long cargo list.
        std::string text = "[Setup]\r\nName=Склад готовой продукции\r\nSize=12,10,3\r\n";
        text += "[Warehouse]\r\nCargo=";
        for (int i = 0; i < 2000; ++i)
            text += std::to_string(1000 + i) + ",";
        text += "\r\n";
        int lines = 6;
        for (int row = 0; lines < totalLines; ++row) {
            text += "[Row" + std::to_string(row % 3) + "_" + std::to_string(row) + "]\r\n";
            ++lines;
            for (int k = 0; k < 9 && lines < totalLines; ++k, ++lines) {
                text += "Place" + std::to_string(k) + "=" + std::to_string(row * 10 + k) + "," +
                        std::to_string(k * 37 % 1000) + ",0," + (k % 3 == 0 ? "Ячейка занята" : "12.500000") +
                        "\r\n";
            }
        }
        const std::string bytes = Utf8ToCp1251(text);
        size = bytes.size();
        ReplaceFileContents(path, bytes);
    }
    ~BenchFile()
    {
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    }
};

const BenchFile &File(const benchmark::State &state)
{
    static std::map<int, std::unique_ptr<BenchFile>> files;
    const int lines = static_cast<int>(state.range(0));
    auto &file = files[lines];
    if (!file)
        file = std::make_unique<BenchFile>(lines);
    return *file;
}

void PlainReadSplit(const BenchFile &f)
{
    TFile file(f.path, FileAccessRead, FileShareRead, TFileDisposition::OpenExisting);
    std::string bytes;
    file.ReadAll(bytes);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::size_t stop = end;
        if (stop > pos && bytes[stop - 1] == '\r')
            --stop;
        lines.emplace_back(bytes, pos, stop - pos);
        pos = end + 1;
    }
    benchmark::DoNotOptimize(lines.data());
}

void BM_PlainReadSplit(benchmark::State &state)
{
    const BenchFile &f = File(state);
    for (auto _ : state)
        PlainReadSplit(f);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_PlainReadSplit)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);

// The strict floor: the same read and split into views of the bytes, nothing copied.
void BM_PlainReadSplitViews(benchmark::State &state)
{
    const BenchFile &f = File(state);
    for (auto _ : state) {
        TFile file(f.path, FileAccessRead, FileShareRead, TFileDisposition::OpenExisting);
        std::string bytes;
        file.ReadAll(bytes);
        std::vector<std::string_view> lines;
        lines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
        const std::string_view all(bytes);
        std::size_t pos = 0;
        while (pos < all.size()) {
            std::size_t end = all.find('\n', pos);
            if (end == std::string_view::npos)
                end = all.size();
            std::size_t stop = end;
            if (stop > pos && all[stop - 1] == '\r')
                --stop;
            lines.push_back(all.substr(pos, stop - pos));
            pos = end + 1;
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_PlainReadSplitViews)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);

// The parser alone on bytes already read: the share of the load that is neither
// reading nor the copies the object keeps.
void BM_IniParseOnly(benchmark::State &state)
{
    const BenchFile &f = File(state);
    TFile file(f.path, FileAccessRead, FileShareRead, TFileDisposition::OpenExisting);
    std::string bytes;
    file.ReadAll(bytes);
    for (auto _ : state) {
        TFastIniFile ini(f.path + ".none", true);
        ini.ParseBytes(bytes);
        benchmark::DoNotOptimize(ini.SectionCount());
        ini.SetModified(false);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_IniParseOnly)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);

void BM_IniLoad(benchmark::State &state)
{
    const BenchFile &f = File(state);
    for (auto _ : state) {
        TFastIniFile ini(f.path);
        benchmark::DoNotOptimize(ini.SectionCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_IniLoad)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);

// The content as written: sections, keys, sanitising and code page 1251.
void BM_IniSerialise(benchmark::State &state)
{
    const BenchFile &f = File(state);
    TFastIniFile ini(f.path);
    for (auto _ : state) {
        std::string bytes = ini.ToBytes();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_IniSerialise)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);

// A whole save: serialise, temporary file, flush to the device, rename.
void BM_IniSave(benchmark::State &state)
{
    const BenchFile &f = File(state);
    TFastIniFile ini(f.path);
    for (auto _ : state) {
        ini.WriteInteger("Setup", "Counter", static_cast<int>(state.iterations()));
        if (!ini.Save())
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
// Wall time: the flush waits for the device, not for the processor.
BENCHMARK(BM_IniSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100000)->Arg(1000000);

// Rounds of a plain read and split and a load of the same file, in turn.
void BM_IniLoadBesidePlain(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const BenchFile &f = File(state);
    std::vector<double> ratios, plainFaults, loadFaults;
    for (auto _ : state) {
        const double fa = MinorFaults();
        const Clock::time_point a = Clock::now();
        PlainReadSplit(f);
        const Clock::time_point b = Clock::now();
        const double fb = MinorFaults();
        {
            TFastIniFile ini(f.path);
            benchmark::DoNotOptimize(ini.SectionCount());
        }
        const Clock::time_point c = Clock::now();
        plainFaults.push_back(fb - fa);
        loadFaults.push_back(MinorFaults() - fb);
        ratios.push_back(std::chrono::duration<double>(b - a).count() / std::chrono::duration<double>(c - b).count());
    }
    PutRatio(state, "ratio", ratios);
    // The page faults of each side per round (medians).
    state.counters["faults_plain"] = Median(plainFaults);
    state.counters["faults_load"] = Median(loadFaults);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_IniLoadBesidePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100000)->Iterations(41);
BENCHMARK(BM_IniLoadBesidePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000000)->Iterations(11);

} // namespace

// The allocator as the program has it: the program never tunes malloc, so neither
// does its benchmark (a fresh process loading its settings pays its page faults).
BENCHMARK_MAIN();
