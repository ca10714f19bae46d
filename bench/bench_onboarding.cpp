#include "await.h"
#include "core/async/task.h"
#include "shared/services/onboarding/onboarding_service.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vemlok {
namespace {

constexpr int rowCount = 10'000;

// A connector on a 10,000-row semicolon-separated file.
struct Source {
    Source() {
        QFile file(folder.filePath("leverantorer.csv"));
        file.open(QIODevice::WriteOnly);
        file.write("leverantor;orgnr;belopp;datum;kommentar\n");
        for (int i = 0; i < rowCount; ++i)
            file.write(
                QStringLiteral("Leverantör %1 AB;556%2;%3.50;2026-01-%4;\"Faktura, avser fastighet %1\"\n")
                    .arg(i % 900)
                    .arg(100000 + i)
                    .arg(i * 7 % 10000)
                    .arg(1 + i % 28)
                    .toUtf8());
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
BENCHMARK(BM_OnboardingDetectionAndDryRun)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_BareReadAndStrictUtf8Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok
