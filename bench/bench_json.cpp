#include "core/json/json_reader.h"
#include "failure_skipping.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace vemlok::bench {
namespace {

// An answer of `bytes` bytes or a little more: a list of small objects, the shape of most answers.
QByteArray smallObjects(qsizetype bytes) {
    QByteArray text = "[";
    for (int i = 0; text.size() < bytes; ++i)
        text += (i ? "," : "") + QByteArrayLiteral(R"({"id":")") + QByteArray::number(i) +
                QByteArrayLiteral(R"(","n":)") + QByteArray::number(i % 97) +
                QByteArrayLiteral(R"(,"ok":true})");
    return text + "]";
}

// Parsing time must grow in step with the size of the text.
void parseJsonOfSmallObjects(benchmark::State& state) {
    const QByteArray text = smallObjects(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

VEMLOK_BENCHMARK(parseJsonOfSmallObjects)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vemlok::bench
