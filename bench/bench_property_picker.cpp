// The property picker of the entry form over a large inventory: typing into its search while the
// rows are filtered. The figure that matters is the longest stall of the UI thread per keystroke;
// it must stay under one frame (16 ms). The query narrows to one record in 120, so later keystrokes
// scan most of the inventory.

#include "failure_skipping.h"
#include "presentation/features/commit_voice/property_pickers.h"
#include "synthetic_inventory.h"
#include "typing_stall.h"

#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace vemlok;
using bench::runEvents;

void BM_PropertyPickerTypingStall(benchmark::State& state) {
    PropertyPickerList picker(bench::syntheticInventory(int(state.range(0))),
                              [](const PropertyWebsiteRecord&) {});
    picker.resize(720, 800);
    picker.show();
    runEvents(100);
    state.counters["records"] = double(state.range(0));
    bench::measureTypingStall(state, picker.findChild<QLineEdit*>(), QStringLiteral("sjövägen 119"));
}
VEMLOK_BENCHMARK(BM_PropertyPickerTypingStall)
    ->Arg(5000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
