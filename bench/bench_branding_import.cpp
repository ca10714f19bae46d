#include "await.h"
#include "bare_fetch.h"
#include "core/async/task.h"
#include "fake_backend/fake_backend.h"
#include "shared/services/branding/branding_import_service.h"
#include "stall_probe.h"

#include <QNetworkAccessManager>

#include <benchmark/benchmark.h>

namespace vemlok {
namespace {

constexpr int sheetCount = 20;
constexpr qsizetype pageBytes = 2 * 1024 * 1024;
constexpr qsizetype sheetBytes = 200 * 1024;

QByteArray filled(QByteArray start, const QByteArray& unit, qsizetype size) {
    start.reserve(size + unit.size());
    while (start.size() < size)
        start += unit;
    return start;
}

// A 2 MB page that links 20 style sheets of 200 KB, all full of colours in every form.
struct Site {
    Site() {
        QByteArray head = "<html><head><meta name=\"theme-color\" content=\"#0a7cff\">";
        for (int i = 0; i < sheetCount; ++i)
            head += "<link rel=\"stylesheet\" href=\"/css/" + QByteArray::number(i) + ".css\">";
        head += "<style>:root{--brand:#e30613;} .hero{background:var(--brand)}</style></head><body>";
        const QByteArray page =
            filled(head,
                   "<div class=\"card btn\" style=\"color:#1a2b3c;background:rgb(240, 240, 240)\">"
                   "<p class=\"text\">Lorem ipsum dolor sit amet, consectetur.</p></div>\n",
                   pageBytes);
        const QByteArray sheet = filled({},
                                        ".nav a{color:#0080ff;border-color:rgba(0, 0, 0, 0.12)}"
                                        ".btn-primary{background:var(--brand, #ff8800)}\n",
                                        sheetBytes);
        backend.route("GET", "/",
                      [page](const test::ReceivedRequest&) { return test::Reply::raw(page, "text/html"); });
        backend.route("GET", "/css/:n",
                      [sheet](const test::ReceivedRequest&) { return test::Reply::raw(sheet, "text/css"); });
    }
    test::FakeBackend backend;
};

// The whole import: fetches one after another, parsing and ranking off the UI thread. The counter
// is the longest stall of the UI thread while it ran.
void BM_WebsiteBrandingImport(benchmark::State& state) {
    Site site;
    SimpleBrandingImportService service;
    qint64 longestStall = 0;
    for (auto _ : state) {
        bench::StallProbe probe;
        benchmark::DoNotOptimize(
            test::awaitResult(service.fromWebsite(site.backend.baseUrl() + "/")).colors.size());
        longestStall = std::max(longestStall, probe.longestMs());
    }
    state.counters["ui_stall_ms"] = double(longestStall);
}
BENCHMARK(BM_WebsiteBrandingImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same 21 files fetched one after another on a bare network manager.
void BM_BareSequentialFetchOfTheSameFiles(benchmark::State& state) {
    Site site;
    QNetworkAccessManager network;
    for (auto _ : state) {
        qsizetype bytes =
            test::awaitResult(bench::bareGet(network, QUrl(site.backend.baseUrl() + "/"))).size();
        for (int i = 0; i < sheetCount; ++i)
            bytes += test::awaitResult(
                         bench::bareGet(network, QUrl(site.backend.baseUrl() + "/css/" + QString::number(i))))
                         .size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BareSequentialFetchOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok
