#pragma once

#include <benchmark/benchmark.h>

#include <exception>
#include <string>

namespace vemlok::bench {

// Runs a benchmark and turns a failure it raises (a request that timed out, an answer the product
// refused) into that benchmark skipped with its reason, so that one failure does not end the run of
// all the others.
template <void (*Run)(benchmark::State&)>
void skippingFailures(benchmark::State& state) {
    try {
        Run(state);
    } catch (const std::exception& error) {
        state.SkipWithError((std::string("failed: ") + error.what()).c_str());
        // Ends the run of a benchmark that stopped inside its loop; the skip keeps it from timing more.
        state.KeepRunning();
    }
}

} // namespace vemlok::bench

// BENCHMARK for a benchmark whose failures skip it: registered under the function's own name.
#define VEMLOK_BENCHMARK(fn)                                                                                 \
    BENCHMARK_PRIVATE_DECLARE(_benchmark_) =                                                                 \
        ::benchmark::RegisterBenchmark(#fn, &::vemlok::bench::skippingFailures<fn>)
