/*
 * Measures how long matching document records against a property inventory takes, and sets a plain
 * hash lookup of names beside it. documentRecords derives its records from the same inventory they
 * are matched against, so 900 of the 1,000 come from a property in it. The two matching benchmarks
 * leave the timing to measureMatchingStall, while the baseline runs its own coroutine and
 * processes events until that reports it is done.
 */
#include "core/async/background.h"
#include "core/async/task.h"
#include "failure_skipping.h"
#include "matching_stall.h"
#include "presentation/features/admin/users/document_import/address_matching.h"
#include "stall_probe.h"
#include "synthetic_inventory.h"

#include <QHash>

#include <benchmark/benchmark.h>

#include <memory>

namespace vemlok::bench {
namespace {

using document_import::MatchingInputs;
using document_import::RecordToMatch;

// Returns a copy, empty when the address or its street is absent, so callers may edit the result
// without touching the inventory.
QString streetOf(const PropertyWebsiteRecord& property) {
    return property.address && property.address->street ? *property.address->street : QString();
}

// 1,000 records the way documents name properties: by name (some in capitals or decomposed), by
// street with the street word split off, by block, and one in ten naming nothing in the inventory.
QList<RecordToMatch> documentRecords(const QList<PropertyWebsiteRecord>& properties) {
    QList<RecordToMatch> records;
    for (int i = 0; i < 1000; ++i) {
        // 37 shares no factor with 10,000, so the 1,000 records pick different properties across
        // the whole list: i = 300 gives 11,100 % 10,000 = 1,100. The list must not be empty, or
        // the remainder divides by zero.
        const PropertyWebsiteRecord& property = properties[(i * 37) % properties.size()];
        switch (i % 10) {
        case 0:
            records += {QStringLiteral("Okänd byggnad %1").arg(i), QStringLiteral("Industrigränd %1").arg(i)};
            break;
        case 1:
        case 2:
            records += {property.name.toUpper(), QString()};
            break;
        case 3:
            records += {property.name.normalized(QString::NormalizationForm_D), QString()};
            break;
        case 4:
        case 5:
            // The inserted space turns "Storgatan 5" into "Stor gatan 5"; the name stays empty, so
            // the street is all there is to match on.
            records +=
                {QString(), streetOf(property).replace(QStringLiteral("gatan"), QStringLiteral(" gatan"))};
            break;
        case 6:
            // first() needs at least one alias on each property picked here.
            records += {property.aliases.first(), streetOf(property)};
            break;
        default:
            records += {property.name, streetOf(property)};
        }
    }
    return records;
}

MatchingInputs inventoryOf(int count) {
    return {.candidates = syntheticInventory(count), .rules = {}, .autoRules = true};
}

// 1,000 document records against 10,000 properties.
void BM_AddressMatchingThousandRecords(benchmark::State& state) {
    const MatchingInputs inputs = inventoryOf(10000);
    measureMatchingStall(state, documentRecords(inputs.candidates), inputs);
}
VEMLOK_BENCHMARK(BM_AddressMatchingThousandRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same names normalised and looked up by hash, on the same worker.
void BM_BareNormaliseAndHashLookup(benchmark::State& state) {
    const MatchingInputs inputs = inventoryOf(10000);
    const QList<RecordToMatch> records = documentRecords(inputs.candidates);
    for (auto _ : state) {
        // Shared ownership keeps the flag valid for both the detached coroutine and the waiting
        // predicate.
        auto done = std::make_shared<bool>(false);
        // The values come in as parameters because those are kept in the coroutine's frame.
        // Captures would live in the lambda object, which is gone at the end of this statement
        // while the coroutine may still be suspended.
        [](QList<RecordToMatch> records, MatchingInputs inputs, std::shared_ptr<bool> done) -> Task<void> {
            auto lookup = runInBackground([records, inputs] {
                QHash<QString, qsizetype> byName;
                // Building the table is part of the timed work. Names that fold to the same text
                // share one entry, which is enough since only presence is asked.
                for (qsizetype i = 0; i < inputs.candidates.size(); ++i)
                    byName.insert(document_import::matching::folded(inputs.candidates[i].name).trimmed(), i);
                qsizetype found = 0;
                // Streets are not consulted, so the records from cases 4 and 5, with no name, gain
                // nothing from theirs.
                for (const RecordToMatch& record : records)
                    found += byName.contains(document_import::matching::folded(record.name).trimmed());
                return found;
            });
            benchmark::DoNotOptimize(co_await std::move(lookup));
            *done = true;
        }(records, inputs, done)
                                                                                                   .detach();
        runEventsUntil([done] { return *done; }, 600000);
    }
}
VEMLOK_BENCHMARK(BM_BareNormaliseAndHashLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

// One record whose name is prose of N words against 2,000 properties: the time should grow about
// linearly with N.
void BM_AddressMatchingLongName(benchmark::State& state) {
    static const QStringList prose{"enligt", "protokoll",  "för", "st",          "v",
                                   "gatan",  "besiktning", "av",  "ventilation", "i",
                                   "n",      "huset",      "vid", "plan",        "2"};
    QStringList words;
    // The 15 words repeat in order: for N = 20 the list runs through once and then takes the first
    // five again.
    for (int i = 0; i < state.range(0); ++i)
        words += prose[i % prose.size()];
    const MatchingInputs inputs = inventoryOf(2000);
    measureMatchingStall(state, {{words.join(QLatin1Char(' ')), QString()}}, inputs);
}
// With linear growth the step from 160 to 320 words doubles the time; quadratic growth would make
// it four times as long.
VEMLOK_BENCHMARK(BM_AddressMatchingLongName)
    ->Arg(20)
    ->Arg(80)
    ->Arg(160)
    ->Arg(320)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vemlok::bench
