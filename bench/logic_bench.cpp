// The game's own logic per play pass: WinMain over a kit that does nothing,
// timed over a run of passes. Items per second are passes per second.
#include "kit.h"
#include "null_kit.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GameLogicPerPass(benchmark::State& state)
{
    const int passes = static_cast<int>(state.range(0));
    char commandLine[] = "";
    for (auto _ : state) {
        nullkit::Reset(passes);
        benchmark::DoNotOptimize(WinMain(nullptr, nullptr, commandLine, 1));
    }
    if (nullkit::Seen().presents != passes) state.SkipWithError("the game did not run every pass to its present");
    state.SetItemsProcessed(state.iterations() * passes);
}
// 1000 passes of 1/60 s stay well before the walker reaches the goal, so
// every pass is a play pass.
BENCHMARK(BM_GameLogicPerPass)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
