// PDF rasterising through the gate against a bare render of the same page, and the entry detail view
// with 10 PDF and 10 image attachments: the UI thread must not stall over one frame (16 ms) until
// every preview shows.

#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "domain/entities/commit.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "no_branding_store.h"
#include "pdf_fixtures.h"
#include "presentation/features/commit_detail/commit_detail_view.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/widgets/cropped_image_box.h"
#include "shared/config/server_config.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "stall_probe.h"
#include "user_data_sandbox.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

namespace {

using namespace vemlok;

// Built on the first call and kept, so both PDF benchmarks work on the same bytes. The copy
// returned shares its data with the static one, as QByteArray does, and costs no copying of the
// document.
QByteArray a4Pdf() {
    static const QByteArray bytes = test::makePdf(1);
    return bytes;
}

void BM_RenderPdfFirstPagePng(benchmark::State& state) {
    for (auto _ : state) {
        auto rendering = renderPdfFirstPagePng(a4Pdf());
        // The task is only polled here, so the event loop has to turn for its result to arrive;
        // the limit ends the wait for a rendering that never becomes ready.
        bench::runEventsUntil([&] { return rendering.isReady(); }, 10000);
        benchmark::DoNotOptimize(rendering.isReady());
    }
}
// Wall-clock time, because work done on a worker does not show in the CPU time of the thread that
// waits for it.
VEMLOK_BENCHMARK(BM_RenderPdfFirstPagePng)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page rendered and encoded directly on this thread, without gate or worker.
void BM_BarePdfRenderAndPngEncode(benchmark::State& state) {
    // Written once for all iterations and kept until the function ends, since the file is removed
    // with this object. The flush matters: the document opens the file by name and would miss
    // bytes still in this object's buffer.
    QTemporaryFile file;
    file.open();
    file.write(a4Pdf());
    file.flush();
    for (auto _ : state) {
        QPdfDocument document;
        document.load(file.fileName());
        const QSizeF points = document.pagePointSize(0);
        // Page sizes are in points, 72 to the inch, so this renders at 120 dots per inch: a page
        // of 595 x 842 points becomes 992 x 1403 pixels after rounding.
        const QImage image = document.render(0, (points * 120.0 / 72.0).toSize());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        benchmark::DoNotOptimize(png.size());
    }
}
VEMLOK_BENCHMARK(BM_BarePdfRenderAndPngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// A colour gradient that wraps every 256 pixels, so the JPEG has detail to decode across the whole
// picture: pixel (300, 10) gets red 44, green 10 and blue 54.
QByteArray photo() {
    QImage image(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

void BM_CommitDetailPreviewsStall(benchmark::State& state) {
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    test::FakeBackend backend;
    const QByteArray pdf = test::makePdf(3);
    const QByteArray jpg = photo();
    QString transcript = QStringLiteral("Besiktning\n\nBilagor:");
    for (int i = 0; i < 10; ++i) {
        // The ten addresses of a kind serve the same bytes, but each attachment has an address of
        // its own, so the view has twenty to fetch.
        backend.route("GET", QStringLiteral("/files/p%1.pdf").arg(i),
                      [pdf](const auto&) { return test::Reply::raw(pdf, "application/pdf"); });
        backend.route("GET", QStringLiteral("/files/i%1.jpg").arg(i),
                      [jpg](const auto&) { return test::Reply::raw(jpg, "image/jpeg"); });
        // arg() fills every %1 in the text, so one call names both files: i = 3 adds a line for
        // p3.pdf and one for i3.jpg. The count of 20 awaited below follows from this loop.
        transcript +=
            QStringLiteral("\n- p%1.pdf | url=/files/p%1.pdf\n- i%1.jpg | url=/files/i%1.jpg").arg(i);
    }
    ProviderContainer container(
        {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(folder.path())),
         commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
         brandingImportServiceProvider.overrideWithValue(nullptr),
         propertyInventoryProvider.overrideWith(
             [](Ref&) { return makeReadyTask(QList<PropertyWebsiteRecord>()); })});
    const Commit commit{.id = UniqueId(QStringLiteral("e1")),
                        .companyId = UniqueId(QStringLiteral("c1")),
                        .createdBy = UniqueId(QStringLiteral("u1")),
                        .propertyId = UniqueId(QStringLiteral("house")),
                        .source = ZevivoVource::manual,
                        .date = Timestamp::local(2025, 3, 4, 10, 15),
                        .transcript = transcript};
    qint64 longest = 0;
    for (auto _ : state) {
        // The window and the view are new in each iteration, while the container and the backend
        // serve all of them.
        ProviderScope window(container);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* view = new CommitDetailView(container, commit, {}, {});
        scroll->setWidget(view);
        window.setChild(scroll);
        window.resize(1000, 900);
        window.show();
        // Started after show(), so building the view counts in the benchmark's time but not in the
        // stall figure.
        bench::StallProbe probe;
        // Previews load as their tiles come into view: the user scrolls on a page once those in view
        // show.
        const bool shown = bench::runEventsUntil(
            [view, scroll] {
                // Looked up anew on every poll, since boxes may appear while the view is filling.
                const auto boxes = view->findChildren<CroppedImageBox*>();
                const auto loaded = [](auto* box) { return box->state() == CroppedImageBox::State::loaded; };
                // The size is tested too, because all_of is true for an empty list and would end
                // the wait before the tiles exist.
                if (boxes.size() == 20 && std::all_of(boxes.begin(), boxes.end(), loaded))
                    return true;
                // Boxes scrolled out of view have an empty visible region and do not hold up the
                // scrolling. Neither does one in view that is no longer loading, but unless all
                // twenty reach loaded the wait runs to its limit and the run is reported as an
                // error.
                const bool inViewShown = std::none_of(boxes.begin(), boxes.end(), [](auto* box) {
                    return !box->visibleRegion().isEmpty() && box->state() == CroppedImageBox::State::loading;
                });
                if (!boxes.isEmpty() && inViewShown) {
                    QScrollBar* bar = scroll->verticalScrollBar();
                    // The scroll bar clamps the value to its maximum, so polls after the last page
                    // leave it at the bottom.
                    bar->setValue(bar->value() + bar->pageStep());
                }
                return false;
            },
            60000);
        // The worst stall of all iterations is kept, as a mean would hide a single long one.
        longest = std::max(longest, probe.longestMs());
        if (!shown)
            state.SkipWithError("not every preview showed");
    }
    state.counters["longest_stall_ms"] = double(longest);
}
// The count is fixed because an iteration may take up to the full wait, and the library would
// otherwise choose the number itself.
VEMLOK_BENCHMARK(BM_CommitDetailPreviewsStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
