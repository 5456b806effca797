#pragma once

// Figures of benchmarks measured in rounds beside a baseline of the same run: the
// median of the rounds, and a ratio's median with its spread as counters.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <sys/resource.h>
#include <vector>

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The process's minor page faults so far: the first touch of fresh memory, which a
// loaded machine makes dear.
inline double MinorFaults()
{
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_minflt);
}

// Counters name, name_min and name_max: the rounds' ratios.
inline void PutRatio(benchmark::State &state, const std::string &name, const std::vector<double> &ratios)
{
    if (ratios.empty())
        return;
    state.counters[name] = Median(ratios);
    state.counters[name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters[name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
}
