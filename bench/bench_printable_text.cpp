// The printable PDF of a 10 MB text attachment in one paragraph (a log or a file written on one
// line): time and peak resident growth, which should follow the page rather than the text.

#include "core/async/task.h"
#include "failure_skipping.h"
#include "peak_memory.h"
#include "presentation/features/commit_detail/printable_pdf.h"
#include "stall_probe.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vemlok;

const QByteArray& tenMegabytesOnOneLine() {
    static const QByteArray text = [] {
        QByteArray bytes;
        bytes.reserve(10'000'100);
        for (int word = 0; bytes.size() < 10'000'000; ++word)
            bytes += "ventil" + QByteArray::number(word) + ' ';
        return bytes;
    }();
    return text;
}

void BM_PrintableTenMegabyteText(benchmark::State& state) {
    double growthMiB = 0;
    for (auto _ : state) {
        const bench::PeakMemory peak;
        auto building = buildPrintablePdf(tenMegabytesOnOneLine(), QStringLiteral("logg.txt"), 0);
        bench::runEventsUntil([&] { return building.isReady(); }, 1200000);
        growthMiB = std::max(growthMiB, peak.growthMiB().value_or(0));
    }
    state.counters["peak_resident_growth_mb"] = growthMiB;
}
VEMLOK_BENCHMARK(BM_PrintableTenMegabyteText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
