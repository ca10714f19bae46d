#include "core/async/background.h"
#include "core/async/task.h"
#include "presentation/features/admin/users/document_import/address_matching.h"
#include "stall_probe.h"
#include "synthetic_inventory.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace vemlok::bench {
namespace {

using document_import::MatchingInputs;
using document_import::PropertyMatch;
using document_import::RecordToMatch;

// 200 analysed records, named and addressed the way documents write them, against 2,000 properties
// with aliases: the matching runs on a worker and its result is applied in one step, so the UI
// thread's longest stall is what counts ("stall_ms", at most 16).
void BM_DocumentImportMatchingStall(benchmark::State& state) {
    QList<PropertyWebsiteRecord> properties = syntheticInventory(2000);
    for (qsizetype i = 0; i < properties.size(); ++i)
        properties[i].aliases = {QStringLiteral("Hus %1").arg(i), QStringLiteral("Byggnad %1").arg(i)};
    QList<RecordToMatch> records;
    for (int i = 0; i < 200; ++i) {
        const PropertyWebsiteRecord& property = properties[(i * 37) % properties.size()];
        const QString street =
            property.address && property.address->street ? *property.address->street : QString();
        records += RecordToMatch{i % 3 == 0 ? property.name.toUpper() : QStringLiteral("Okänd %1").arg(i),
                                 i % 2 == 0 ? street : QStringLiteral("Industrivägen %1").arg(i)};
    }
    const MatchingInputs inputs{.candidates = properties, .rules = {}, .autoRules = true};
    qint64 longestStall = 0;
    for (auto _ : state) {
        StallProbe probe;
        auto done = std::make_shared<bool>(false);
        [](QList<RecordToMatch> records, MatchingInputs inputs, std::shared_ptr<bool> done) -> Task<void> {
            auto matching =
                runInBackground([records, inputs] { return document_import::matchRecords(records, inputs); });
            const QList<PropertyMatch> matches = co_await std::move(matching);
            benchmark::DoNotOptimize(matches.size());
            *done = true;
        }(records, inputs, done)
                                                                                                   .detach();
        runEventsUntil([done] { return *done; }, 120000);
        longestStall = std::max(longestStall, probe.longestMs());
    }
    state.counters["stall_ms"] = double(longestStall);
}

BENCHMARK(BM_DocumentImportMatchingStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace vemlok::bench
