// The orientation detector against a bare grey conversion of the same page, the UI thread while a
// large photo is turned upright, and the printable PDF of a turned 200-page document (time and peak
// resident growth).

#include "failure_skipping.h"
#include "pdf_fixtures.h"
#include "presentation/features/commit_detail/printable_pdf.h"
#include "presentation/utils/document_orientation.h"
#include "stall_probe.h"
#include "text_page_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using namespace vemlok;

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

const QByteArray& turnedPagePng() {
    static const QByteArray bytes =
        encoded(test::turnedImage(test::textPage(QSize(1600, 1200), 22), 180), "PNG");
    return bytes;
}

void BM_DetectUprightQuarterTurns(benchmark::State& state) {
    for (auto _ : state) {
        auto detection = detectUprightQuarterTurns(turnedPagePng());
        bench::runEventsUntil([&] { return detection.isReady(); }, 30000);
        benchmark::DoNotOptimize(detection.isReady());
    }
}
VEMLOK_BENCHMARK(BM_DetectUprightQuarterTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page decoded, turned grey and read once, on this thread.
void BM_BareGreyConversionAndOnePass(benchmark::State& state) {
    for (auto _ : state) {
        const QImage grey =
            QImage::fromData(turnedPagePng(), "PNG").convertToFormat(QImage::Format_Grayscale8);
        quint64 sum = 0;
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* row = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                sum += row[x];
        }
        benchmark::DoNotOptimize(sum);
    }
}
VEMLOK_BENCHMARK(BM_BareGreyConversionAndOnePass)->Unit(benchmark::kMillisecond);

// The UI thread's longest stall while a 4000 x 3000 photo of a page is turned upright.
void BM_AutoOrientLargePhotoStall(benchmark::State& state) {
    static const QByteArray photo =
        encoded(test::turnedImage(test::textPage(QSize(4000, 3000), 64), 180), "JPEG");
    qint64 longest = 0;
    for (auto _ : state) {
        bench::StallProbe probe;
        auto turning = autoOrientDocumentImage(photo);
        bench::runEventsUntil([&] { return turning.isReady(); }, 60000);
        longest = std::max(longest, probe.longestMs());
    }
    state.counters["longest_stall_ms"] = double(longest);
}
VEMLOK_BENCHMARK(BM_AutoOrientLargePhotoStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

qint64 residentPeakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Resets the peak to the present resident size, so that the growth of one run can be read.
void resetResidentPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_PrintableTurned200PagePdf(benchmark::State& state) {
    static const QByteArray pdf = test::makePdf(200);
    qint64 growthKb = 0;
    for (auto _ : state) {
        resetResidentPeak();
        const qint64 before = residentPeakKb();
        auto building = buildPrintablePdf(pdf, QStringLiteral("rapport.pdf"), 1);
        bench::runEventsUntil([&] { return building.isReady(); }, 600000);
        growthKb = std::max(growthKb, residentPeakKb() - before);
    }
    state.counters["peak_resident_growth_mb"] = double(growthKb) / 1024.0;
}
VEMLOK_BENCHMARK(BM_PrintableTurned200PagePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
