/*
 * Times the two compliance PDF builders and, for each, a plain QPdfWriter program that does
 * comparable drawing on the same input. The summary pair shares summaryData; the evidence pair
 * shares pageImages, and both inputs are built before the timed loop. The bare summary works in
 * two passes: it lays out every cell and assigns rows to pages, then paints those same layouts,
 * because the page count must be known for the first footer. The bare image version just decodes
 * one PNG per page and draws it.
 */
#include "failure_skipping.h"
#include "peak_memory.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/compliance_summary_pdf.h"
#include "presentation/features/compliance/evidence_package_pdf.h"
#include "presentation/features/compliance/report_layout.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <numeric>
#include <vector>

// The report builders beside a bare QPdfWriter doing the same drawing: the summary's tables of 2,000
// overdue rows, and an evidence package of 600 page images.
namespace vemlok {
namespace {

constexpr int summaryRows = 2000;
// BM_EvidencePackagePdf splits this into 20 properties of 30 pages by literal numbers, so a change
// here needs a change there too.
constexpr int packagePages = 600;

ComplianceSummaryData summaryData() {
    ComplianceSummaryData data{.generatedAt = Timestamp::local(2025, 3, 3, 9)};
    // Month 1 + i % 12 and day 1 + i % 28 form a valid date for any i: row 27 gets 28 April, row
    // 28 gets 1 May. The dates all fall in 2024, before generatedAt, which agrees with the overdue
    // status given to each row.
    for (int i = 0; i < summaryRows; ++i)
        data.upcoming.append({.title = QStringLiteral("Obligatorisk ventilationskontroll %1").arg(i),
                              .propertyName = QStringLiteral("Fastigheten Storgården %1").arg(i % 40),
                              .regulation = QStringLiteral("PBL 8 kap. 4 §, BFS 2011:16"),
                              .nextDue = Timestamp::local(2024, 1 + i % 12, 1 + i % 28),
                              .permanent = false,
                              .status = ComplianceSummaryStatus::overdue});
    // The totals are set by hand to match the rows appended above; the builders are handed them as
    // plain fields.
    data.overdueCount = summaryRows;
    data.totalEntries = summaryRows;
    return data;
}

void BM_ComplianceSummaryPdf(benchmark::State& state) {
    // Built outside the loop, so that only the PDF work is timed.
    const ComplianceSummaryData data = summaryData();
    for (auto _ : state)
        benchmark::DoNotOptimize(complianceSummaryPdfBytes(data));
    state.counters["rows"] = summaryRows;
}
VEMLOK_BENCHMARK(BM_ComplianceSummaryPdf)->Unit(benchmark::kMillisecond);

// The report's faces, registered with the application once as the report registers them.
QFont summaryFont(double size, bool bold) {
    static const auto family = [](const QString& asset) {
        return QFontDatabase::applicationFontFamilies(
                   QFontDatabase::addApplicationFontFromData(report::readFontAsset(asset)))
            .value(0);
    };
    // Both faces are function statics, so the first call registers both whatever its arguments,
    // and later calls only build a QFont. If a face cannot be registered, value(0) yields an empty
    // family name instead of failing.
    static const QString regular = family(report::regularFontAsset);
    static const QString boldFace = family(report::boldFontAsset);
    QFont font(bold ? boldFace : regular);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setKerning(true);
    return font;
}

// A cell's text laid out once at its width, wrapping at word boundaries or anywhere, as the report's
// cells wrap: its height sets its row's, and it is drawn as it was laid out.
std::unique_ptr<QTextLayout> laidOutCell(const QString& text, const QFont& font, double width,
                                         QPaintDevice* device) {
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    // createLine returns an invalid line once the text is used up, which ends the loop. The width
    // has to be set before height is read, since setting it is what fills the line with text.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// The pages of the summary painted straight onto a QPdfWriter: the same page size, faces, colours, texts
// and pages as the report, each cell laid out once with QTextLayout and drawn from that layout; the
// tables of 24 rows flow as the report's do: a table starts on a new page when it would fit on one but not in
// the rest of the current page, and the header row is repeated where a table continues on a new page.
QByteArray bareSummaryPdf(const ComplianceSummaryData& data) {
    constexpr double pageWidth = 595.28;
    constexpr double pageHeight = 841.89;
    constexpr double left = 32;
    constexpr double top = 32;
    constexpr double bottom = 36;
    // The content width in points: 595.28 - 64 = 531.28.
    constexpr double width = pageWidth - 2 * left;
    constexpr int rowsPerTable = 24;
    const QString title = QStringLiteral("Zezavovazar – Sammanfattning");
    const QColor text(0x1A, 0x1A, 0x1A);
    const QColor muted(0x6B, 0x72, 0x80);
    const QColor line(0xE3, 0xE3, 0xE3);
    const QColor orange(0xE8, 0x55, 0x1F);
    const QColor red(0xC6, 0x28, 0x28);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the sizes above can be used as
    // coordinates unscaled.
    writer.setResolution(72);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Vemlok"));
    // With zero margins the painter's origin is the corner of the page, and left, top and bottom
    // are applied by hand below. ExactMatch keeps the given size from being swapped for a near
    // standard one.
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));
    const QFont regular = summaryFont(9, false);
    const QFont bold = summaryFont(9, true);
    // Measured against the writer, not the screen, so the heights agree with the text as it is
    // painted.
    const auto lineHeight = [&](double size, bool face) {
        return QFontMetricsF(summaryFont(size, face), &writer).lineSpacing();
    };
    const double lineSpacing = QFontMetricsF(regular, &writer).lineSpacing();
    // One line of text with 4 points above and below. The same height is used for a table's header
    // row, for the title strip on later pages and for the footer's reserve.
    const double band = lineSpacing + 8;

    const double weights[] = {3.2, 2.4, 3.0, 1.5, 1.4};
    const QString labels[] = {QStringLiteral("Kontroll"), QStringLiteral("Fastighet"),
                              QStringLiteral("Lagreferens"), QStringLiteral("Senast"),
                              QStringLiteral("Status")};
    // The weights add up to 11.5, so the columns fill the width exactly; the first gets 531.28 *
    // 3.2 / 11.5, about 147.8 points. A changed weight needs a changed divisor.
    double columns[5];
    for (int c = 0; c < 5; ++c)
        columns[c] = width * weights[c] / 11.5;
    // The regulation and the due date are dereferenced unchecked, so every item must have both, as
    // the items from summaryData do.
    const auto cellsOf = [](const ComplianceSummaryItem& item) {
        return std::array<QString, 5>{item.title, item.propertyName, *item.regulation,
                                      complianceDate(*item.nextDue), QStringLiteral("Försenad")};
    };
    // Each cell laid out once: the row heights set the page breaks and "Sida x av y" before the first
    // page is painted, and the same layouts are drawn.
    std::vector<double> heights;
    // Indexed by row number in step with heights; the painting pass relies on both having one
    // element per item.
    std::vector<std::array<std::unique_ptr<QTextLayout>, 5>> laidOut;
    laidOut.reserve(std::size_t(data.upcoming.size()));
    for (const ComplianceSummaryItem& item : data.upcoming) {
        const std::array<QString, 5> cells = cellsOf(item);
        std::array<std::unique_ptr<QTextLayout>, 5>& row = laidOut.emplace_back();
        double tallest = 0;
        for (int c = 0; c < 5; ++c) {
            // The 8 points taken off the column are its 4 points of padding on either side,
            // matched by the x + 4 at which the layout is drawn.
            row[std::size_t(c)] =
                laidOutCell(cells[std::size_t(c)], c == 4 ? bold : regular, columns[c] - 8, &writer);
            tallest = std::max(tallest, row[std::size_t(c)]->boundingRect().height());
        }
        // The tallest cell decides the row, with 4 points of padding above and below it.
        heights.push_back(tallest + 8);
    }
    // Per page the rows (-1: the header row) and their tops in the content area.
    constexpr qsizetype header = -1;
    // Padding of 12 above and below the label, the figure and the note, with gaps of 4 and 2
    // between them.
    const double cardHeight =
        24 + lineHeight(9, false) + 4 + lineHeight(26, true) + 2 + lineHeight(8.5, false);
    // The height kept free for the title block and the cards on page one; the first table starts
    // at this offset.
    const double headingHeight = lineHeight(26, true) + 4 + lineHeight(13, false) + 8 + 18 + cardHeight + 22 +
                                 lineHeight(13, true) + 8;
    // The room on page one, with one band given up to the page number. Later pages lose a second
    // band to the repeated title, which is what room() subtracts.
    const double firstRoom = pageHeight - top - bottom - band;
    std::vector<std::vector<std::pair<qsizetype, double>>> pages(1);
    double y = headingHeight;
    // Reads pages at the time of the call, so the answer changes as soon as a page is added.
    const auto room = [&] { return pages.size() == 1 ? firstRoom : firstRoom - band; };
    // Stores the row's top before moving y past it. It does not check the room itself; the loop
    // below does that first.
    const auto place = [&](qsizetype row) {
        pages.back().emplace_back(row, y);
        y += row == header ? band : heights[std::size_t(row)];
    };
    for (qsizetype start = 0; start < data.upcoming.size(); start += rowsPerTable) {
        const qsizetype end = std::min(data.upcoming.size(), start + rowsPerTable);
        // The sum starts from band, so it includes the header row and is added up as a double.
        const double tableHeight = std::accumulate(heights.begin() + start, heights.begin() + end, band);
        // The second condition leaves a table too tall for a whole later page where it is, to be
        // split by rows. With a band and rows of 20 points, a table is 20 + 24 * 20 = 500 high and
        // a later page has 733.89: a second table there would run from 500 to 1000, so it opens a
        // new page.
        if (y + tableHeight > room() && tableHeight <= firstRoom - band) {
            pages.emplace_back();
            y = 0;
        }
        place(header);
        for (qsizetype row = start; row < end; ++row) {
            // A row is never split: one that does not fit moves whole to the next page, below a
            // repeated header. Here y is reset before place is called, since tops count from the
            // page's content area.
            if (y + heights[std::size_t(row)] > room()) {
                pages.emplace_back();
                y = 0;
                place(header);
            }
            place(row);
        }
    }

    // Started only after the page plan is complete. Beginning to paint opens the first page, which
    // is why newPage is called from the second page on.
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    // Sets font and pen on every call, so no text depends on what was painted before it.
    const auto paintText = [&](const QRectF& box, const QFont& font, const QColor& color,
                               const QString& label, int flags = Qt::AlignLeft) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(box, flags, label);
    };
    const auto corner = [&](const QString& label, double at) {
        paintText(QRectF(left, at, width, lineSpacing), regular, muted, label, Qt::AlignRight);
    };
    const auto rule = [&](double at) {
        painter.setPen(QPen(line, 0.5));
        painter.drawLine(QPointF(left, at), QPointF(left + width, at));
    };

    paintText(QRectF(left, top, width, 40), summaryFont(26, true), orange, QStringLiteral("Zezavovazar"));
    paintText(QRectF(left, top + 14, width, 40), summaryFont(10, false), muted,
              QStringLiteral("Genererad ") +
                  data.generatedAt.toLocal().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
              Qt::AlignRight);
    paintText(QRectF(left, top + 36, width, 40), summaryFont(13, false), text,
              QStringLiteral("Sammanfattning av lagstadgade kontroller"));
    painter.fillRect(QRectF(left, top + 58, width, 2), orange);
    // Three cards with two gaps of 12: (531.28 - 24) / 3 is about 169.09, and the third card ends
    // at the right edge of the content.
    const double cardWidth = (width - 24) / 3;
    // Each list holds label, figure and note, in the order in which the loop below indexes them.
    const QStringList cards[] = {{QStringLiteral("Försenade åtgärder"), QString::number(data.overdueCount),
                                  QStringLiteral("Måste hanteras direkt")},
                                 {QStringLiteral("Händer inom kort"), QString::number(data.warningCount),
                                  QStringLiteral("Planerade kontroller")},
                                 {QStringLiteral("Fastigheter"), QString::number(data.propertyCount),
                                  QString::number(data.totalEntries) + QStringLiteral(" kontroller totalt")}};
    for (int i = 0; i < 3; ++i) {
        const QRectF card(left + i * (cardWidth + 12), top + 78, cardWidth, cardHeight);
        painter.setPen(QPen(line, 0.8));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, 8, 8);
        const double x = card.left() + 12;
        paintText(QRectF(x, card.top() + 12, cardWidth - 24, 20), summaryFont(9, false), muted, cards[i][0]);
        paintText(QRectF(x, card.top() + 27, cardWidth - 24, 40), summaryFont(26, true),
                  i == 0 ? red : orange, cards[i][1]);
        paintText(QRectF(x, card.top() + 60, cardWidth - 24, 20), summaryFont(8.5, false), muted,
                  cards[i][2]);
    }
    paintText(QRectF(left, top + 184, width, 40), summaryFont(13, true), text,
              QStringLiteral("Försenade åtgärder"));

    const int pageCount = int(pages.size());
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0) {
            writer.newPage();
            corner(title, top);
        }
        // Row tops are relative to the content area, which starts one band lower on later pages to
        // clear the title.
        const double contentTop = top + (page == 0 ? 0 : band);
        for (const auto& [row, rowTop] : pages[std::size_t(page)]) {
            const double at = contentTop + rowTop;
            double x = left;
            if (row == header) {
                painter.fillRect(QRectF(left, at, width, band), QColor(0xF2, 0xF4, 0xF5));
                rule(at + band);
                for (int c = 0; c < 5; ++c) {
                    paintText(QRectF(x + 4, at + 4, columns[c] - 8, lineSpacing), bold, text, labels[c]);
                    x += columns[c];
                }
                continue;
            }
            rule(at + heights[std::size_t(row)]);
            for (int c = 0; c < 5; ++c) {
                // The layouts carry a font but no colour, so they take the painter's current pen,
                // which rule() has just changed to the line colour.
                painter.setPen(c == 4 ? red : text);
                laidOut[std::size_t(row)][std::size_t(c)]->draw(&painter, QPointF(x + 4, at + 4));
                x += columns[c];
            }
        }
        // The content ends one band above the bottom margin and a band is lineSpacing + 8, so the
        // page number starts 8 points below the lowest possible row.
        corner(QStringLiteral("Sida %1 av %2").arg(page + 1).arg(pageCount),
               pageHeight - bottom - lineSpacing);
    }
    // Ending the painter writes the closing part of the PDF into the buffer; before this, bytes is
    // an incomplete document.
    painter.end();
    return bytes;
}

void BM_BareSummaryRows(benchmark::State& state) {
    const ComplianceSummaryData data = summaryData();
    // The faces are registered before the clock runs, as the report's are after its first build.
    summaryFont(9, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(bareSummaryPdf(data));
}
VEMLOK_BENCHMARK(BM_BareSummaryRows)->Unit(benchmark::kMillisecond);

// Distinct pages, so that no writer can share one image between pages.
QList<QByteArray> pageImages() {
    QList<QByteArray> images;
    for (int i = 0; i < packagePages; ++i) {
        QImage image(1100, 1550, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        // The last baseline is at 80 + 59 * 24 = 1496, inside the image's height of 1550.
        for (int line = 0; line < 60; ++line)
            painter.drawText(QPointF(80, 80 + line * 24),
                             QStringLiteral("Sida %1, rad %2: protokoll").arg(i).arg(line));
        // The painter has to let go of the image before it is saved.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        images.append(png);
    }
    return images;
}

// The total size of the PNG input, reported so that memory growth can be read against it.
qint64 encodedSize(const QList<QByteArray>& images) {
    qint64 size = 0;
    for (const QByteArray& image : images)
        size += image.size();
    return size;
}

void BM_EvidencePackagePdf(benchmark::State& state) {
    const QList<QByteArray> images = pageImages();
    QList<EvidencePackageProperty> properties;
    // Property p takes images p * 30 to p * 30 + 29, so the twenty slices cover 0 to 599 without
    // overlap.
    for (int p = 0; p < 20; ++p)
        properties.append({QStringLiteral("Fastighet %1").arg(p), {{images.mid(p * 30, 30)}}});
    // Made after the images and properties, so that building the input comes before the probe's
    // start.
    const bench::PeakMemory memory;
    for (auto _ : state)
        benchmark::DoNotOptimize(evidencePackagePdfBytes(properties));
    state.counters["encoded_MiB"] = double(encodedSize(images)) / (1024 * 1024);
    // The counter is left out when the probe has no figure to give.
    if (const auto growth = memory.growthMiB())
        state.counters["peak_rss_growth_MiB"] = *growth;
}
// A fixed count of four runs replaces the library's own choice of iterations, and wall time is
// what is reported.
VEMLOK_BENCHMARK(BM_EvidencePackagePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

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
            // Decoding the PNG is part of the timed work here, as the input is encoded bytes.
            const QImage image = QImage::fromData(images[i]);
            // The box of 539 by 760 has nearly the shape of the 1100 by 1550 image (0.709 against
            // 0.710), so the page is hardly distorted.
            painter.drawImage(QRectF(28, 40, 539, 760), image);
        }
        painter.end();
        benchmark::DoNotOptimize(bytes);
    }
}
VEMLOK_BENCHMARK(BM_BareImagePages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace
} // namespace vemlok
