#include "await.h"
#include "core/async/task.h"
#include "failure_skipping.h"
#include "peak_memory.h"
#include "presentation/features/onboarding/sample_table.h"
#include "shared/services/onboarding/onboarding_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csv.h>

namespace vemlok {
namespace {

constexpr int rowCount = 10'000;

QString supplierRow(int i) {
    return QStringLiteral("Leverantör %1 AB;556%2;%3.50;2026-01-%4;\"Faktura, avser fastighet %1\"")
        .arg(i % 900)
        .arg(100000 + i)
        .arg(i * 7 % 10000)
        .arg(1 + i % 28);
}

// A connector on a 10,000-row semicolon-separated file.
struct Source {
    Source() {
        QFile file(folder.filePath("leverantorer.csv"));
        file.open(QIODevice::WriteOnly);
        file.write("leverantor;orgnr;belopp;datum;kommentar\n");
        for (int i = 0; i < rowCount; ++i)
            file.write(supplierRow(i).toUtf8() + '\n');
        path = file.fileName();
        connector = test::awaitResult(service->addConnector(
            ConnectorSourceType::csv, path, {{"leverantor", "vendor"}, {"belopp", "amount"}}));
    }
    QTemporaryDir folder;
    QString path;
    std::shared_ptr<InMemoryOnboardingService> service =
        std::make_shared<InMemoryOnboardingService>(folder.filePath("data"));
    ConnectorConfig connector;
};

// Detection, then a dry run with its preview and duplicate count.
void BM_OnboardingDetectionAndDryRun(benchmark::State& state) {
    Source source;
    for (auto _ : state) {
        const CsvSettings detected =
            test::awaitResult(source.service->detectCsvSettings(source.connector.id));
        benchmark::DoNotOptimize(
            test::awaitResult(source.service->runConnector(source.connector.id, detected.delimiter, true,
                                                           detected.encoding))
                .duplicates);
    }
}
VEMLOK_BENCHMARK(BM_OnboardingDetectionAndDryRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: reading the file and decoding it as strict UTF-8.
void BM_BareReadAndStrictUtf8Decode(benchmark::State& state) {
    Source source;
    for (auto _ : state) {
        QFile file(source.path);
        file.open(QIODevice::ReadOnly);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(file.readAll());
        benchmark::DoNotOptimize(text.size());
    }
}
VEMLOK_BENCHMARK(BM_BareReadAndStrictUtf8Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least that counting duplicates asks beyond that: every row read once by the CSV reader, with
// the dry run's settings, its fields only counted.
void BM_BareReadDecodeAndCsvPass(benchmark::State& state) {
    Source source;
    for (auto _ : state) {
        QFile file(source.path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        benchmark::DoNotOptimize(text.size());
        csv_parser parser;
        csv_init(&parser, 0);
        csv_set_delim(&parser, ';');
        csv_set_quote(&parser, '"');
        csv_set_space_func(&parser, [](unsigned char) { return 0; });
        csv_set_term_func(&parser, [](unsigned char c) { return c == '\n' || c == '\r' ? 1 : 0; });
        std::size_t fields = 0;
        const auto countField = [](void*, std::size_t, void* count) { ++*static_cast<std::size_t*>(count); };
        csv_parse(&parser, bytes.constData(), std::size_t(bytes.size()), countField, nullptr, &fields);
        csv_fini(&parser, countField, nullptr, &fields);
        csv_free(&parser);
        benchmark::DoNotOptimize(fields);
    }
}
VEMLOK_BENCHMARK(BM_BareReadDecodeAndCsvPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// A Latin-1 file of 200 MB with CRLF line ends, written once per run.
struct LargeSource {
    LargeSource() {
        QFile file(folder.filePath("stor.csv"));
        file.open(QIODevice::WriteOnly);
        file.write("leverant\xF6r;orgnr;belopp;datum;kommentar\r\n");
        for (int i = 0; file.size() < 200'000'000; ++i)
            file.write(supplierRow(i).toLatin1() + "\r\n");
        connector = test::awaitResult(
            service->addConnector(ConnectorSourceType::csv, file.fileName(), {{"orgnr", "orgnr"}}));
    }
    QTemporaryDir folder;
    std::shared_ptr<InMemoryOnboardingService> service =
        std::make_shared<InMemoryOnboardingService>(folder.filePath("data"));
    ConnectorConfig connector;
};

// Detection and a dry run of a 200 MB file: the memory they take beyond what the process held
// before ("peak_growth_MiB", goal at most 64), whatever the size of the file. Run it alone
// (--benchmark_filter=OnboardingLargeFile) so that no other benchmark's memory counts.
void BM_OnboardingLargeFilePeakMemory(benchmark::State& state) {
    LargeSource source;
    double growth = 0;
    for (auto _ : state) {
        const bench::PeakMemory peak;
        const CsvSettings detected = test::awaitResult(source.service->detectCsvSettings(source.connector.id),
                                                       std::chrono::minutes(5));
        const ImportRunResult result = test::awaitResult(
            source.service->runConnector(source.connector.id, detected.delimiter, true, detected.encoding),
            std::chrono::minutes(5));
        benchmark::DoNotOptimize(result.duplicates);
        growth = std::max(growth, peak.growthMiB().value_or(-1));
    }
    state.counters["peak_growth_MiB"] = growth;
}
VEMLOK_BENCHMARK(BM_OnboardingLargeFilePeakMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A UTF-8 file of 1 GB whose rows all differ, written into the temporary folder once per run, with
// every column mapped: the duplicate count would keep every row.
struct DistinctRowsSource {
    DistinctRowsSource() {
        QFile file(folder.filePath("distinkta.csv"));
        file.open(QIODevice::WriteOnly);
        file.write("leverantor;orgnr;belopp;datum;kommentar\n");
        QByteArray block;
        for (int i = 0; file.size() < 1'000'000'000; ++i) {
            block += supplierRow(i).toUtf8() + '\n';
            if (block.size() > 1'000'000)
                file.write(std::exchange(block, {}));
        }
        connector = test::awaitResult(service->addConnector(ConnectorSourceType::csv, file.fileName(),
                                                            {{"leverantor", "vendor"},
                                                             {"orgnr", "orgnr"},
                                                             {"belopp", "amount"},
                                                             {"datum", "date"},
                                                             {"kommentar", "note"}}));
    }
    QTemporaryDir folder;
    std::shared_ptr<InMemoryOnboardingService> service =
        std::make_shared<InMemoryOnboardingService>(folder.filePath("data"));
    ConnectorConfig connector;
};

// A dry run of 1 GB of distinct rows: the memory it takes beyond what the process held before
// ("peak_growth_MiB", goal at most 256: the rows kept for the duplicate count are bounded, and past
// the bound the run ends without a count and with a warning) and whether it was refused
// ("refused"). Run it alone (--benchmark_filter=OnboardingDistinctRows).
void BM_OnboardingDistinctRowsPeakMemory(benchmark::State& state) {
    DistinctRowsSource source;
    double growth = 0;
    bool refused = false;
    for (auto _ : state) {
        const bench::PeakMemory peak;
        try {
            const ImportRunResult result =
                test::awaitResult(source.service->runConnector(source.connector.id, ";", true, "utf8"),
                                  std::chrono::minutes(10));
            benchmark::DoNotOptimize(result.duplicates);
        } catch (const RefusedSource&) {
            refused = true;
        }
        growth = std::max(growth, peak.growthMiB().value_or(-1));
    }
    state.counters["peak_growth_MiB"] = growth;
    state.counters["refused"] = refused ? 1 : 0;
}
VEMLOK_BENCHMARK(BM_OnboardingDistinctRowsPeakMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A dry run of a file of N columns and ten rows, and the sample table of its preview built on the UI
// thread ("table_ms"): both should grow about linearly with N.
void BM_OnboardingWidePreview(benchmark::State& state) {
    QTemporaryDir folder;
    QFile file(folder.filePath("bred.csv"));
    file.open(QIODevice::WriteOnly);
    for (int row = 0; row < 11; ++row) {
        QByteArray line;
        for (int column = 0; column < state.range(0); ++column)
            line += (column ? ";" : "") +
                    (row ? QByteArray::number(row * column) : "kolumn" + QByteArray::number(column));
        file.write(line + "\r\n");
    }
    file.close();
    const auto service = std::make_shared<InMemoryOnboardingService>(folder.filePath("data"));
    const ConnectorConfig connector =
        test::awaitResult(service->addConnector(ConnectorSourceType::csv, file.fileName(), {}));
    double tableMs = 0;
    for (auto _ : state) {
        const ImportRunResult result = test::awaitResult(
            service->runConnector(connector.id, ";", true, "utf8"), std::chrono::minutes(5));
        QElapsedTimer building;
        building.start();
        const SampleTable table(result.previewRows);
        tableMs = std::max(tableMs, double(building.elapsed()));
        benchmark::DoNotOptimize(table.model()->columnCount());
    }
    state.counters["table_ms"] = tableMs;
}
VEMLOK_BENCHMARK(BM_OnboardingWidePreview)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vemlok
