// Place selection and cargo search on a half full rack, against a plain scan
// over every place (reading each place's kind and number once), which is the
// least any search over the whole rack must do.
//
//   build/bench/bench_placement_bench --benchmark_min_time=0.2
//       --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//
// BM_SelectionRounds puts each search beside the plain scan of the same rack in
// the same run: five rounds of both in turns, the median of the rounds' ratios
// and their spread (a loaded machine moves both alike).

#include "model/setup_params.h"
#include "model/warehouse.h"
#include "rounds.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace
{

struct Rack {
    SETUP_PARAMS setup;
    WAREHOUSE wh{&setup};
    std::vector<int> numbers;                     // the numbers stored, in random order
    std::vector<std::pair<WHPOS, WHPOS>> freeWay; // fetched place, blocking pallet

    Rack(int sx, int sy, int sz, bool operative)
    {
        setup.SetDefaults();
        setup.UseOperative = operative;
        wh.Build(sx, sy, sz);
        std::mt19937 rng(12345);
        int number = 1000;
        for (int i = 0; i < wh.PlaceCount(); ++i)
            if (rng() % 2 == 0) {
                wh.GetPlaceByIndex(i)->SetCargo(number, 300);
                numbers.push_back(number++);
            }
        std::shuffle(numbers.begin(), numbers.end(), rng);
        // Fetches with one to four pallets in front, the blocking one outside the operative zone.
        for (int z = 0; z < sz; ++z)
            for (int x = 0; x < sx; ++x)
                for (int y = 3; y < sy; ++y) {
                    const WHPOS fetched(x, y, z);
                    if (!wh.GetPlace(fetched)->HasCargo())
                        continue;
                    const WHPOS blocking = wh.FindBlockingCargo(x, y, z);
                    int inFront = 0;
                    for (int i = 0; i < y; ++i)
                        inFront += wh.GetCargoNumberAt(x, i, z) != 0;
                    if (!blocking.IsNone() && blocking.y >= 2 && inFront <= 4)
                        freeWay.emplace_back(fetched, blocking);
                }
        std::shuffle(freeWay.begin(), freeWay.end(), rng);
    }
};

// The racks by argument: the demo's size, a large one, longer floors, more floors.
struct Size {
    int x, y, z;
    const char *label;
};
constexpr Size kSizes[] = {
    {12, 10, 3, "12x10x3"},   {40, 60, 8, "40x60x8"},     {80, 60, 8, "80x60x8"},
    {160, 60, 8, "160x60x8"}, {40, 60, 32, "40x60x32"},   {200, 50, 10, "200x50x10"},
    {100, 50, 20, "100x50x20"},
};

Rack &RackOf(const benchmark::State &state)
{
    static std::unique_ptr<Rack> racks[std::size(kSizes)];
    const Size &s = kSizes[state.range(0)];
    std::unique_ptr<Rack> &r = racks[state.range(0)];
    if (!r)
        r = std::make_unique<Rack>(s.x, s.y, s.z, true);
    return *r;
}

void Label(benchmark::State &state)
{
    state.SetLabel(kSizes[state.range(0)].label);
}

void BM_PlainScan(benchmark::State &state)
{
    Rack &r = RackOf(state);
    for (auto _ : state) {
        int free = 0;
        static_cast<const WAREHOUSE &>(r.wh).ForEachPlace(
            [&](const PALETA &p) { free += p.Kind != 0 && p.Cargo.Number == 0; });
        benchmark::DoNotOptimize(free);
    }
    Label(state);
}

void BM_ChoosePutPlace(benchmark::State &state)
{
    Rack &r = RackOf(state);
    r.wh.FetchSource = WHPOS();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.wh.ChoosePutPlace(WHPOS::Loading1(), WHPOS(), false));
    Label(state);
}

void BM_ChoosePutPlaceOperative(benchmark::State &state)
{
    Rack &r = RackOf(state);
    r.wh.FetchSource = WHPOS();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.wh.ChoosePutPlace(WHPOS(1, 5, 0), WHPOS(), true));
    Label(state);
}

void BM_ChooseFreeWayPlace(benchmark::State &state)
{
    Rack &r = RackOf(state);
    size_t i = 0;
    for (auto _ : state) {
        const auto &[fetched, blocking] = r.freeWay[i++ % r.freeWay.size()];
        r.wh.FetchSource = fetched;
        benchmark::DoNotOptimize(r.wh.ChooseFreeWayPlace(blocking, blocking));
    }
    r.wh.FetchSource = WHPOS();
    Label(state);
}

void BM_FindCargo(benchmark::State &state)
{
    Rack &r = RackOf(state);
    size_t i = 0;
    WHPOS pos;
    for (auto _ : state)
        benchmark::DoNotOptimize(r.wh.FindCargo(r.numbers[i++ % r.numbers.size()], pos));
    Label(state);
}

// On a busy machine the least of several repetitions tells the cost best.
double Least(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

#define PLACEMENT_BENCH(fn) BENCHMARK(fn)->DenseRange(0, static_cast<int>(std::size(kSizes)) - 1)->ComputeStatistics("min", Least)

PLACEMENT_BENCH(BM_PlainScan);
PLACEMENT_BENCH(BM_ChoosePutPlace);
PLACEMENT_BENCH(BM_ChoosePutPlaceOperative);
PLACEMENT_BENCH(BM_ChooseFreeWayPlace);
PLACEMENT_BENCH(BM_FindCargo);

// The searches a put makes (a plain and an operative put place, a free-way place) and the
// plain scan in turns: each round times `n` of each, the ratio is search / scan.
void BM_SelectionRounds(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Rack &r = RackOf(state);
    const int n = std::max(3, 3000000 / r.wh.PlaceCount());
    std::vector<double> put, operative, freeWay, scan;
    std::vector<double> putRatio, operativeRatio, freeWayRatio;
    size_t k = 0;
    auto time = [&](auto &&f) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i)
            f();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
    };
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const double s = time([&] {
                int free = 0;
                static_cast<const WAREHOUSE &>(r.wh).ForEachPlace(
                    [&](const PALETA &p) { free += p.Kind != 0 && p.Cargo.Number == 0; });
                benchmark::DoNotOptimize(free);
            });
            r.wh.FetchSource = WHPOS();
            const double a = time([&] { benchmark::DoNotOptimize(r.wh.ChoosePutPlace(WHPOS::Loading1(), WHPOS(), false)); });
            const double b = time([&] { benchmark::DoNotOptimize(r.wh.ChoosePutPlace(WHPOS(1, 5, 0), WHPOS(), true)); });
            const double c = time([&] {
                const auto &[fetched, blocking] = r.freeWay[k++ % r.freeWay.size()];
                r.wh.FetchSource = fetched;
                benchmark::DoNotOptimize(r.wh.ChooseFreeWayPlace(blocking, blocking));
            });
            r.wh.FetchSource = WHPOS();
            scan.push_back(s);
            put.push_back(a);
            operative.push_back(b);
            freeWay.push_back(c);
            putRatio.push_back(a / s);
            operativeRatio.push_back(b / s);
            freeWayRatio.push_back(c / s);
        }
    }
    state.counters["scan_us"] = Median(scan);
    state.counters["put_us"] = Median(put);
    state.counters["operative_us"] = Median(operative);
    state.counters["free_way_us"] = Median(freeWay);
    PutRatio(state, "put_ratio", putRatio);
    PutRatio(state, "operative_ratio", operativeRatio);
    PutRatio(state, "free_way_ratio", freeWayRatio);
    Label(state);
}
BENCHMARK(BM_SelectionRounds)
    ->DenseRange(0, static_cast<int>(std::size(kSizes)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
