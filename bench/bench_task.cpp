#include "await.h"
#include "core/async/task.h"
#include "failure_skipping.h"

#include <benchmark/benchmark.h>

namespace vemlok {
namespace {

// Awaiting a task that is already done takes the fast path: no event-loop round trip.
void BM_TaskAwaitReady(benchmark::State& state) {
    for (auto _ : state) {
        auto task = []() -> Task<int> { co_return co_await makeReadyTask(1); }();
        benchmark::DoNotOptimize(task.isReady());
    }
}
VEMLOK_BENCHMARK(BM_TaskAwaitReady);

// A chain of waiters that all resume through the event loop once the first task completes.
void BM_TaskChainOfWaiters(benchmark::State& state) {
    const auto length = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TaskSource<int> first;
        Task<int> chain = first.task();
        for (int i = 0; i < length; ++i)
            chain = [](Task<int> previous) -> Task<int> {
                co_return co_await std::move(previous) + 1;
            }(std::move(chain));
        first.setValue(0);
        benchmark::DoNotOptimize(test::awaitResult(std::move(chain), std::chrono::minutes(1)));
    }
    state.SetItemsProcessed(state.iterations() * length);
}
VEMLOK_BENCHMARK(BM_TaskChainOfWaiters)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vemlok
