/*
 * Measures what reading through a ProviderContainer costs, first for one provider read over and
 * over, then for a source that many dependants watch. In the second case the dependants are built
 * and read once before timing, so each timed round starts from an established set of watchers.
 */
#include "core/async/task.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "failure_skipping.h"

#include <benchmark/benchmark.h>

namespace vemlok {
namespace {

void BM_ReadProvider(benchmark::State& state) {
    const Provider<int> answer("answer", [](Ref&) { return 42; });
    ProviderContainer container;
    for (auto _ : state)
        benchmark::DoNotOptimize(container.read(answer));
}
VEMLOK_BENCHMARK(BM_ReadProvider);

// One provider watched by many: invalidate it, then read every dependant back.
void BM_InvalidateProviderWithDependants(benchmark::State& state) {
    int version = 0;
    // Each build returns a new number, so a recomputed dependant gives a new value: at version 2,
    // index 5 yields 7.
    const Provider<int> source("source", [&version](Ref&) { return ++version; });
    const auto dependant = Provider<int>::family<int>(
        "dependant", [&source](Ref& ref, int index) { return ref.watch(source) + index; });
    std::vector<Provider<int>> dependants;
    for (int i = 0; i < state.range(0); ++i)
        dependants.push_back(dependant(i));

    ProviderContainer container;
    for (const auto& provider : dependants)
        container.read(provider);
    for (auto _ : state) {
        container.invalidate(source);
        for (const auto& provider : dependants)
            benchmark::DoNotOptimize(container.read(provider));
        // Counted in the round, so that nothing pending is carried into the next.
        detail::runPendingResumes();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
VEMLOK_BENCHMARK(BM_InvalidateProviderWithDependants)
    ->Arg(1000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vemlok
