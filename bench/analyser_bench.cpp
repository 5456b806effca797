// The protocol analyser's decoding of a 50 MB recorded exchange (a history snapshot whose
// [Log] holds the lines), beside a plain read and line split of the same file in the
// same run: the floor that any reader of the file pays. BM_DecodeBesidePlain times the two
// in turn in each round: ratio is the decode's speed over the plain read's, the median of
// the rounds with its spread.

#include "control/adam_protocol.h"
#include "model/warehouse_history.h"
#include "rounds.h"
#include "service/analyser/prot_decode.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>

namespace
{

constexpr std::size_t kTarget = 50u << 20;

// Exchange-log lines as the link writes them: polls of the three devices with their
// answers, now and then a move, in code page 1251 with CR LF.
std::string LogBytes(std::size_t target)
{
    const char *answers[] = {"$1:NOSIT:STATE=S05E00IFL%04X", "$2:ZAHVAT:STATE=S09E00I090L%04X",
                             "$3:LIFT:STATE=S10E00F1I%04XO00", "$1:NOSIT:GO=1"};
    const char *requests[] = {"1:STATE:X", "2:STATE:X", "3:STATE:X", "1:GO:5"};
    ADAM_MSG msg;
    std::string out;
    out.reserve(target + 256);
    for (int i = 0; out.size() < target; ++i) {
        const int k = i % 4;
        const std::string r = requests[k];
        AdamBuild(msg, static_cast<std::uint8_t>(r[0] - '0'), r.substr(2, r.find(':', 2) - 2),
                  r.substr(r.find(':', 2) + 1));
        char line[192];
        int n = std::snprintf(line, sizeof line, "\r\n%02d:%02d:%02d:%03d:  CMD>%s%*s;poll", (i / 3600000) % 24,
                              (i / 60000) % 60, (i / 1000) % 60, i % 1000, msg.text, 8, "");
        out.append(line, static_cast<std::size_t>(n));
        char answer[64];
        std::snprintf(answer, sizeof answer, answers[k], (i * 37) & 0xFFFF);
        n = std::snprintf(line, sizeof line, "\r\n%02d:%02d:%02d:%03d:  ANS>%s", (i / 3600000) % 24,
                          (i / 60000) % 60, (i / 1000) % 60, (i + 5) % 1000, answer);
        out.append(line, static_cast<std::size_t>(n));
    }
    return out;
}

struct Recording {
    QTemporaryDir tmp{QDir::tempPath() + "/vexa3-bench-XXXXXX"};
    std::string path = tmp.path().toStdString() + "/12_00_00.his";
    std::size_t bytes = 0;

    Recording()
    {
        const std::string log = LogBytes(kTarget);
        const std::vector<std::string_view> pieces = history::SplitLogPieces(log);
        WAREHOUSE_HISTORY s;
        s.Resize(1, 1, 1);
        const std::string file = s.FileBytes(&pieces);
        std::ofstream(path, std::ios::binary) << file;
        bytes = file.size();
    }
};

Recording &TheRecording()
{
    static Recording r;
    return r;
}

std::size_t PlainReadAndSplit(const Recording &r)
{
    std::string bytes;
    history::ReadLogBytes(r.path, bytes);
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        if (end > at)
            lines.emplace_back(bytes.data() + at, end - at);
        at = end + 1;
    }
    benchmark::DoNotOptimize(lines.data());
    return lines.size();
}

std::size_t Decode(const Recording &r)
{
    std::vector<PROT_ROW> rows;
    TProtDecoder decoder{PROT_FILTER{}};
    decoder.DecodeFile(r.path, 0, rows);
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

void BM_PlainReadAndSplit(benchmark::State &state)
{
    Recording &r = TheRecording();
    for (auto _ : state)
        state.counters["lines"] = static_cast<double>(PlainReadAndSplit(r));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.bytes));
}

void BM_DecodeRecording(benchmark::State &state)
{
    Recording &r = TheRecording();
    for (auto _ : state)
        state.counters["rows"] = static_cast<double>(Decode(r));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.bytes));
}

void BM_DecodeBesidePlain(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Recording &r = TheRecording();
    std::vector<double> ratios, plainFaults, decodeFaults;
    for (auto _ : state) {
        const double fa = MinorFaults();
        const Clock::time_point a = Clock::now();
        PlainReadAndSplit(r);
        const Clock::time_point b = Clock::now();
        const double fb = MinorFaults();
        Decode(r);
        const Clock::time_point c = Clock::now();
        plainFaults.push_back(fb - fa);
        decodeFaults.push_back(MinorFaults() - fb);
        ratios.push_back(std::chrono::duration<double>(b - a).count() / std::chrono::duration<double>(c - b).count());
    }
    PutRatio(state, "ratio", ratios);
    // The page faults of each side per round (medians).
    state.counters["faults_plain"] = Median(plainFaults);
    state.counters["faults_decode"] = Median(decodeFaults);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.bytes));
}

BENCHMARK(BM_PlainReadAndSplit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeRecording)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeBesidePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace

BENCHMARK_MAIN();
