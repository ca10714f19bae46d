#include "await.h"
#include "bare_fetch.h"
#include "core/async/background.h"
#include "core/async/outside_input_pool.h"
#include "core/async/task.h"
#include "core/async/when_all.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "peak_memory.h"
#include "shared/services/branding/branding_import_service.h"
#include "shared/services/branding/color_text_matches.h"
#include "stall_probe.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace vemlok {
namespace {

constexpr int sheetCount = 20;
constexpr qsizetype pageBytes = 2 * 1024 * 1024 - 1024;
constexpr qsizetype sheetBytes = 200 * 1024;

QByteArray filled(QByteArray start, const QByteArray& unit, qsizetype size) {
    start.reserve(size + unit.size());
    while (start.size() + unit.size() <= size)
        start += unit;
    return start;
}

QByteArray sheetLinks(int count) {
    QByteArray links;
    for (int i = 0; i < count; ++i)
        links += "<link rel=\"stylesheet\" href=\"/css/" + QByteArray::number(i) + ".css\">";
    return links;
}

// A 2 MB page that links 20 style sheets of 200 KB, all full of colours in every form.
struct Site {
    Site() {
        const QByteArray head =
            "<html><head><meta name=\"theme-color\" content=\"#0a7cff\">" + sheetLinks(sheetCount) +
            "<style>:root{--brand:#e30613;} .hero{background:var(--brand)}</style></head><body>";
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

// The whole import: the page, then its sheets at once, parsing and ranking off the UI thread. The
// counter is the longest stall of the UI thread while it ran.
void BM_WebsiteBrandingImport(benchmark::State& state) {
    Site site;
    SimpleBrandingImportService service;
    qint64 longestStall = 0;
    for (auto _ : state) {
        bench::StallProbe probe;
        benchmark::DoNotOptimize(
            test::awaitResult(service.fromWebsite(site.backend.baseUrl() + "/"), std::chrono::seconds(60))
                .colors.size());
        longestStall = std::max(longestStall, probe.longestMs());
    }
    state.counters["ui_stall_ms"] = double(longestStall);
}
VEMLOK_BENCHMARK(BM_WebsiteBrandingImport)->Unit(benchmark::kMillisecond)->UseRealTime();

qsizetype colourCount(const QByteArray& document) {
    return hexMatches(QString::fromUtf8(document)).size();
}

// A document fetched bare and scanned for colours on a worker of the global pool.
Task<qsizetype> fetchAndScan(QNetworkAccessManager& network, QUrl url) {
    auto fetching = bench::bareGet(network, std::move(url));
    QByteArray document = co_await std::move(fetching);
    auto scanning = runInBackground([document = std::move(document)] { return colourCount(document); });
    co_return co_await std::move(scanning);
}

// The baseline: the page, then the same 20 sheets at once on a bare network manager, with one linear
// scan for colours over each on the workers, as the import reads them side by side: the page's while
// the sheets are fetched, each sheet's as it arrives.
void BM_BareParallelFetchAndColourScan(benchmark::State& state) {
    Site site;
    QNetworkAccessManager network;
    for (auto _ : state) {
        QByteArray page = test::awaitResult(bench::bareGet(network, QUrl(site.backend.baseUrl() + "/")));
        auto scanningPage = runInBackground([page = std::move(page)] { return colourCount(page); });
        std::vector<Task<qsizetype>> sheets;
        for (int i = 0; i < sheetCount; ++i)
            sheets.push_back(
                fetchAndScan(network, QUrl(site.backend.baseUrl() + "/css/" + QString::number(i) + ".css")));
        qsizetype colours = 0;
        for (const qsizetype found : test::awaitResult(whenAll(std::move(sheets))))
            colours += found;
        colours += test::awaitResult(std::move(scanningPage));
        benchmark::DoNotOptimize(colours);
    }
}
VEMLOK_BENCHMARK(BM_BareParallelFetchAndColourScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// A site built to exhaust the import: a page of 8 MB nested without end and full of styles, 200
// linked sheets of 1 MB and one that never ends. The counters are the highest rise of resident
// memory during one import and the longest stall of the UI thread.
struct HostileSite {
    HostileSite() {
        const QByteArray head =
            "<html><head><link rel=stylesheet href=/endless.css>" + sheetLinks(200) + "</head>";
        const QByteArray page =
            filled(head, "<svg><g style=\"fill:#e30613\"><div class=brand>", 8 * 1024 * 1024);
        const QByteArray sheet = filled({}, ":root{--a:rgb(1,2,3", 1024 * 1024);
        backend.route("GET", "/",
                      [page](const test::ReceivedRequest&) { return test::Reply::raw(page, "text/html"); });
        backend.route("GET", "/css/:n",
                      [sheet](const test::ReceivedRequest&) { return test::Reply::raw(sheet, "text/css"); });
        backend.route("GET", "/endless.css",
                      [](const test::ReceivedRequest&) { return test::Reply::raw({}, "text/css"); });
        backend.addFault("GET", "/endless.css", test::Fault::endless(".a{color:#0080ff}"), 1'000'000);
    }
    test::FakeBackend backend;
};

void BM_HostileSiteImport(benchmark::State& state) {
    HostileSite site;
    SimpleBrandingImportService service;
    double growth = 0;
    qint64 longestStall = 0;
    for (auto _ : state) {
        const bench::PeakMemory memory;
        bench::StallProbe probe;
        benchmark::DoNotOptimize(
            test::awaitResult(service.fromWebsite(site.backend.baseUrl() + "/"), std::chrono::seconds(60))
                .colors.size());
        growth = std::max(growth, memory.growthMiB().value_or(0));
        longestStall = std::max(longestStall, probe.longestMs());
    }
    state.counters["peak_growth_MiB"] = growth;
    state.counters["ui_stall_ms"] = double(longestStall);
}
VEMLOK_BENCHMARK(BM_HostileSiteImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A page of 2 MB that opens with an empty comment and then nests divs without end. The import must
// end within its limit of 30 s ("seconds"), and leave both the shared pool and the pool of outside
// input free a second after it has ended ("busy_threads_after", goal 0).
void BM_CommentedDeepPageImport(benchmark::State& state) {
    test::FakeBackend site;
    const QByteArray page = filled("<!-->", "<div>", 2 * 1024 * 1024);
    site.route("GET", "/",
               [page](const test::ReceivedRequest&) { return test::Reply::raw(page, "text/html"); });
    SimpleBrandingImportService service;
    double longest = 0;
    int busyAfter = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        try {
            benchmark::DoNotOptimize(
                test::awaitResult(service.fromWebsite(site.baseUrl() + "/"), std::chrono::seconds(60))
                    .colors.size());
        } catch (const std::exception&) {
        }
        longest = std::max(longest, double(timer.elapsed()) / 1000);
        // A worker hands its result on before it frees what it held: a second to let go.
        QThreadPool::globalInstance()->waitForDone(1000);
        outsideInputPool().waitForDone(1000);
        busyAfter = std::max(busyAfter, QThreadPool::globalInstance()->activeThreadCount() +
                                            outsideInputPool().activeThreadCount());
    }
    state.counters["seconds"] = longest;
    state.counters["busy_threads_after"] = busyAfter;
}
VEMLOK_BENCHMARK(BM_CommentedDeepPageImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace vemlok
