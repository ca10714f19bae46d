/*
 * Measures how long the UI thread stalls while document records are matched on a worker. Each
 * iteration starts a detached task, runs the event loop until the task sets a shared flag, and
 * keeps the longest stall seen so far.
 */
#include "matching_stall.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "stall_probe.h"

#include <memory>

namespace vemlok::bench {

using document_import::MatchingInputs;
using document_import::PropertyMatch;
using document_import::RecordToMatch;

void measureMatchingStall(benchmark::State& state, const QList<RecordToMatch>& records,
                          const MatchingInputs& inputs) {
    qint64 longestStall = 0;
    for (auto _ : state) {
        const StallProbe probe;
        auto done = std::make_shared<bool>(false);
        // The data is passed as parameters, not captured: a coroutine keeps its parameters in its
        // own frame, while captures would vanish with this temporary lambda.
        [](QList<RecordToMatch> records, MatchingInputs inputs, std::shared_ptr<bool> done) -> Task<void> {
            auto matching =
                runInBackground([records, inputs] { return document_import::matchRecords(records, inputs); });
            const QList<PropertyMatch> matches = co_await std::move(matching);
            benchmark::DoNotOptimize(matches.size());
            *done = true;
        }(records, inputs, done)
                                                                                                   .detach();
        // Events must keep running here, both for the probe to notice gaps and for the task to
        // resume with its result.
        runEventsUntil([done] { return *done; }, 600000);
        longestStall = std::max(longestStall, probe.longestMs());
    }
    state.counters["stall_ms"] = double(longestStall);
}

} // namespace vemlok::bench
