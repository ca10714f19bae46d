// The property picker of the entry form over a large inventory: typing into its search while the
// rows are filtered. The figure that matters is the longest stall of the UI thread per keystroke;
// it must stay under one frame (16 ms). The query narrows to one record in 120, so later keystrokes
// scan most of the inventory.

#include "presentation/features/commit_voice/property_pickers.h"
#include "stall_probe.h"

#include <QElapsedTimer>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace vemlok;
using bench::runEvents;
using bench::StallProbe;

QList<PropertyWebsiteRecord> inventory(int count) {
    static const QStringList streets{"Storgatan", "Kungsvägen", "Ekbacken", "Tallstigen", "Sjövägen"};
    static const QStringList cities{"Uppsala", "Västerås", "Örebro", "Lund"};
    QList<PropertyWebsiteRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i)
        records.append(PropertyWebsiteRecord{
            .companyId = "c1",
            .fingerprint = QStringLiteral("fp-%1").arg(i),
            .name = QStringLiteral("Fastighet %1").arg(i),
            .aliases = {QStringLiteral("Kvarteret %1").arg(i % 97)},
            .sourceUrl = "",
            .address = PropertyAddress{
                .street = QStringLiteral("%1 %2").arg(streets[i % streets.size()]).arg(i % 120),
                .postalCode = QStringLiteral("%1").arg(10000 + i),
                .city = cities[i % cities.size()]}});
    return records;
}

void BM_PropertyPickerTypingStall(benchmark::State& state) {
    PropertyPickerList picker(inventory(int(state.range(0))), [](const PropertyWebsiteRecord&) {});
    picker.resize(720, 800);
    picker.show();
    runEvents(100);
    auto* field = picker.findChild<QLineEdit*>();
    qint64 longest = 0;
    qint64 slowestKeystroke = 0;
    for (auto _ : state) {
        StallProbe probe;
        for (const QChar character : QStringLiteral("sjövägen 119")) {
            // The keystroke's own work: the filter, the layout and the paint it sets off.
            QElapsedTimer keystroke;
            keystroke.start();
            field->insert(QString(character)); // as a key press types it
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            slowestKeystroke = std::max(slowestKeystroke, keystroke.elapsed());
            runEvents(20);
        }
        longest = std::max(longest, probe.longestMs());
        state.PauseTiming();
        field->clear();
        runEvents(50);
        state.ResumeTiming();
    }
    state.counters["records"] = double(state.range(0));
    state.counters["longest_stall_ms"] = double(longest);
    state.counters["slowest_keystroke_ms"] = double(slowestKeystroke);
}
BENCHMARK(BM_PropertyPickerTypingStall)
    ->Arg(5000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
