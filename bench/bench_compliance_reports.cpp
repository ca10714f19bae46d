#include "peak_memory.h"
#include "presentation/features/compliance/compliance_summary_pdf.h"
#include "presentation/features/compliance/evidence_package_pdf.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

// The report builders beside a bare QPdfWriter doing the same drawing: the summary's tables of 2,000
// overdue rows, and an evidence package of 600 page images.
namespace vemlok {
namespace {

constexpr int summaryRows = 2000;
constexpr int packagePages = 600;

ComplianceSummaryData summaryData() {
    ComplianceSummaryData data{.generatedAt = Timestamp::local(2025, 3, 3, 9)};
    for (int i = 0; i < summaryRows; ++i)
        data.upcoming.append({.title = QStringLiteral("Obligatorisk ventilationskontroll %1").arg(i),
                              .propertyName = QStringLiteral("Fastigheten Storgården %1").arg(i % 40),
                              .regulation = QStringLiteral("PBL 8 kap. 4 §, BFS 2011:16"),
                              .nextDue = Timestamp::local(2024, 1 + i % 12, 1 + i % 28),
                              .permanent = false,
                              .status = ComplianceSummaryStatus::overdue});
    data.overdueCount = summaryRows;
    data.totalEntries = summaryRows;
    return data;
}

void BM_ComplianceSummaryPdf(benchmark::State& state) {
    const ComplianceSummaryData data = summaryData();
    for (auto _ : state)
        benchmark::DoNotOptimize(complianceSummaryPdfBytes(data));
    state.counters["rows"] = summaryRows;
}
BENCHMARK(BM_ComplianceSummaryPdf)->Unit(benchmark::kMillisecond);

// The same rows as plain lines of text, 40 a page.
void BM_BareSummaryRows(benchmark::State& state) {
    const ComplianceSummaryData data = summaryData();
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSizeF(9);
        painter.setFont(font);
        for (int i = 0; i < data.upcoming.size(); ++i) {
            if (i > 0 && i % 40 == 0)
                writer.newPage();
            const ComplianceSummaryItem& item = data.upcoming[i];
            const double y = 40 + (i % 40) * 18;
            painter.drawText(QPointF(32, y), item.title);
            painter.drawText(QPointF(180, y), item.propertyName);
            painter.drawText(QPointF(300, y), *item.regulation);
            painter.drawText(QPointF(440, y), QStringLiteral("2024-01-01"));
            painter.drawText(QPointF(510, y), QStringLiteral("Försenad"));
            painter.drawLine(QPointF(32, y + 4), QPointF(563, y + 4));
        }
        painter.end();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BareSummaryRows)->Unit(benchmark::kMillisecond);

// Distinct pages, so that no writer can share one image between pages.
QList<QByteArray> pageImages() {
    QList<QByteArray> images;
    for (int i = 0; i < packagePages; ++i) {
        QImage image(1100, 1550, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        for (int line = 0; line < 60; ++line)
            painter.drawText(QPointF(80, 80 + line * 24),
                             QStringLiteral("Sida %1, rad %2: protokoll").arg(i).arg(line));
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        images.append(png);
    }
    return images;
}

qint64 encodedSize(const QList<QByteArray>& images) {
    qint64 size = 0;
    for (const QByteArray& image : images)
        size += image.size();
    return size;
}

void BM_EvidencePackagePdf(benchmark::State& state) {
    const QList<QByteArray> images = pageImages();
    QList<EvidencePackageProperty> properties;
    for (int p = 0; p < 20; ++p)
        properties.append({QStringLiteral("Fastighet %1").arg(p), {{images.mid(p * 30, 30)}}});
    const bench::PeakMemory memory;
    for (auto _ : state)
        benchmark::DoNotOptimize(evidencePackagePdfBytes(properties));
    state.counters["encoded_MiB"] = double(encodedSize(images)) / (1024 * 1024);
    if (const auto growth = memory.growthMiB())
        state.counters["peak_rss_growth_MiB"] = *growth;
}
BENCHMARK(BM_EvidencePackagePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BareImagePages(benchmark::State& state) {
    const QList<QByteArray> images = pageImages();
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int i = 0; i < images.size(); ++i) {
            if (i > 0)
                writer.newPage();
            const QImage image = QImage::fromData(images[i]);
            painter.drawImage(QRectF(28, 40, 539, 760), image);
        }
        painter.end();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BareImagePages)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vemlok
