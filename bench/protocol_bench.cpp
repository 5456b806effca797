// The cost of one state exchange on the frame path (build the request, parse the
// reply, match it), beside a plain memcpy of the same bytes as the floor.

#include <cstring>

#include <benchmark/benchmark.h>

#include "control/adam_protocol.h"

namespace {

constexpr const char kReply[] = "*1:NOSIT:STATE=S0AE00IFL0E15:73";

void BM_StateBuildParseMatch(benchmark::State& state)
{
    ADAM_MSG request, reply;
    for (auto _ : state) {
        AdamBuild(request, 1, "STATE", "X", true);
        std::memcpy(reply.text, kReply, sizeof kReply);
        bool ok = AdamParse(reply) && AdamAnswerMatches(reply, request);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::strlen(request.text) + sizeof kReply - 1));
}
BENCHMARK(BM_StateBuildParseMatch);

void BM_StateBuild(benchmark::State& state)
{
    ADAM_MSG request;
    for (auto _ : state) {
        AdamBuild(request, 1, "STATE", "X", true);
        benchmark::DoNotOptimize(request.text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateBuild);

void BM_StateParseMatch(benchmark::State& state)
{
    ADAM_MSG request, reply;
    AdamBuild(request, 1, "STATE", "X", true);
    for (auto _ : state) {
        std::memcpy(reply.text, kReply, sizeof kReply);
        bool ok = AdamParse(reply) && AdamAnswerMatches(reply, request);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateParseMatch);

// The same bytes as one exchange (request text and reply text), copied only.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const char request[] = "&1:STATE:X:de";
    char out[sizeof request + sizeof kReply];
    for (auto _ : state) {
        std::memcpy(out, request, sizeof request - 1);
        std::memcpy(out + sizeof request - 1, kReply, sizeof kReply);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof request - 1 + sizeof kReply - 1));
}
BENCHMARK(BM_MemcpySameBytes);

} // namespace

BENCHMARK_MAIN();
