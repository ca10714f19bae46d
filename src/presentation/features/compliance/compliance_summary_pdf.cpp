/*
 * Turns the compliance entries of a set of properties into a printable PDF summary in Swedish. The
 * work has two stages: buildComplianceSummaryData counts and sorts the entries into plain data for
 * one fixed moment, and complianceSummaryPdfBytes lays that data out as title, three figures, a
 * table of overdue entries and a table per property. The layout stage reads nothing but the data,
 * so buildComplianceSummaryPdf can run it in the background. Layout rows are closures that paint
 * later, when paintFlow runs, so what they refer to must live until then.
 */
#include "presentation/features/compliance/compliance_summary_pdf.h"

#include "core/async/background.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/report_layout.h"

#include <algorithm>

namespace vemlok {
namespace {

using namespace report;

const QString reportTitle = QStringLiteral("Zezavovazar – Sammanfattning");
const QColor brandOrange(0xE8, 0x55, 0x1F);
const QColor red(0xC6, 0x28, 0x28);
const QColor amber(0xE0, 0x86, 0x00);
constexpr int rowsPerTable = 24;
const QMarginsF margins(32, 32, 32, 36);

// No default label, so a compiler can warn when a new status is added. unknown leaves the switch
// and gets the grey below it.
QColor statusColor(ComplianceSummaryStatus status) {
    switch (status) {
    case ComplianceSummaryStatus::overdue:
        return red;
    case ComplianceSummaryStatus::warning:
        return amber;
    case ComplianceSummaryStatus::ok:
        return QColor(0x2E, 0x7D, 0x32);
    case ComplianceSummaryStatus::unknown:
        break;
    }
    return QColor(0x60, 0x7D, 0x8B);
}

// Company-wide records all get the same label, which lets several of them share one row. For the
// others, a name of only spaces counts as empty and the fingerprint stands in.
QString displayName(const PropertyWebsiteRecord& record) {
    if (isCompanyRegelcenterRecord(record))
        return QStringLiteral("Gäller samtliga fastigheter");
    const QString name = record.name.trimmed();
    return name.isEmpty() ? record.fingerprint : name;
}

QString dateOrDash(const std::optional<Timestamp>& time) {
    return time ? complianceDate(*time) : QStringLiteral("–");
}

// The rows of several company-wide records as one.
CompliancePropertySummary merged(const CompliancePropertySummary& a, const CompliancePropertySummary& b) {
    // A date on one side only is kept as it is; with two, the earlier one wins. Two missing dates
    // stay missing.
    std::optional<Timestamp> nextDue = a.nextDue ? a.nextDue : b.nextDue;
    if (a.nextDue && b.nextDue)
        nextDue = std::min(*a.nextDue, *b.nextDue);
    // Filled by position, so the order must follow the struct's fields. Totals 5 and 3 with 1 and
    // 0 overdue give 8 and 1.
    return {a.name, a.total + b.total, a.overdue + b.overdue, a.warning + b.warning, nextDue};
}

// The permanent flag is tested first because such an item also carries a date, which would
// otherwise be printed.
QString dueLabel(const ComplianceSummaryItem& item) {
    if (item.permanent)
        return QStringLiteral("Tills vidare");
    return dateOrDash(item.nextDue);
}

// A framed card: small grey label, large value in the card's colour, small grey line.
Row statCard(const Document& doc, double width, const QString& label, const QString& value,
             const QString& line, const QColor& color) {
    // 24 is the box padding of 12 on both sides; change the two together.
    const double inner = width - 24;
    return Document::box({doc.text(label, {9, false, mutedColor}, inner), Document::space(4),
                          doc.text(value, {26, true, color}, inner), Document::space(2),
                          doc.text(line, {8.5, false, mutedColor}, inner)},
                         width, 12, lineColor, Qt::white, 8);
}

Row statRow(const Document& doc, const ComplianceSummaryData& data, double width) {
    constexpr double gap = 12;
    // Three cards leave two gaps: a width of 531 gives (531 - 24) / 3 = 169 per card.
    const double cardWidth = (width - 2 * gap) / 3;
    const std::vector<Row> cards = {
        statCard(doc, cardWidth, QStringLiteral("Försenade åtgärder"), QString::number(data.overdueCount),
                 QStringLiteral("Måste hanteras direkt"), red),
        statCard(doc, cardWidth, QStringLiteral("Händer inom kort"), QString::number(data.warningCount),
                 QStringLiteral("Planerade kontroller"), amber),
        statCard(doc, cardWidth, QStringLiteral("Fastigheter"), QString::number(data.propertyCount),
                 QString::number(data.totalEntries) + QStringLiteral(" kontroller totalt"), brandOrange)};
    double height = 0;
    for (const Row& card : cards)
        height = std::max(height, card.height);
    // The cards are captured by value because painting happens after this function has returned.
    // The position is the closure's own copy, so moving it right by one card and one gap does not
    // affect the caller.
    return {height, [cards, cardWidth](QPainter& p, QPointF at) {
                for (const Row& card : cards) {
                    card.paint(p, at);
                    at.rx() += cardWidth + gap;
                }
            }};
}

Row titleRow(const Document& doc, const ComplianceSummaryData& data, double width) {
    const TextStyle big{26, true, brandOrange};
    const TextStyle small{10, false, mutedColor};
    const QString generated = QStringLiteral("Genererad ") + data.generatedAt.toLocal().toDateTime().toString(
                                                                 QStringLiteral("yyyy-MM-dd HH:mm"));
    const double height = doc.lineHeight(big);
    // Holds the document by reference, so the row must not outlive it. The texts and styles are
    // copied, since they are locals here.
    return {height, [&doc, big, small, generated, width, height](QPainter& p, QPointF at) {
                doc.paintText(p, QRectF(at, QSizeF(width, height)), QStringLiteral("Zezavovazar"), big);
                // The two texts stand on one base line.
                const double baseline = at.y() + doc.ascent(big);
                // The rectangle starts lower by the difference in ascent: with 24 for the large
                // text and 9 for the small, it begins 15 below the top of the row.
                doc.paintText(p, QRectF(at.x(), baseline - doc.ascent(small), width, height), generated,
                              small, Qt::AlignRight);
            }};
}

} // namespace

QString complianceSummaryStatusLabel(ComplianceSummaryStatus status) {
    switch (status) {
    case ComplianceSummaryStatus::overdue:
        return QStringLiteral("Försenad");
    case ComplianceSummaryStatus::warning:
        return QStringLiteral("Inom kort");
    case ComplianceSummaryStatus::ok:
        return QStringLiteral("I tid");
    case ComplianceSummaryStatus::unknown:
        break;
    }
    return QStringLiteral("Ingen tid");
}

// Severity is judged against the same `now` that is printed as the time of generation, so figures
// and time stamp agree. Despite its name, the `upcoming` list receives overdue entries only;
// warnings are just counted.
ComplianceSummaryData buildComplianceSummaryData(const QList<PropertyComplianceModel>& models,
                                                 Timestamp now) {
    ComplianceSummaryData data{.generatedAt = now};
    for (const PropertyComplianceModel& model : models) {
        const QString name = displayName(model.record);
        CompliancePropertySummary property{.name = name, .total = int(model.entries.size())};
        for (const ComplianceEntry& entry : model.entries) {
            const ComplianceSeverity severity = entry.severity(now);
            // Keeps the earliest date, which may already have passed. Permanent dates are left
            // out, so a property with nothing else shows a dash.
            if (entry.nextDue && !isPermanentDate(*entry.nextDue) &&
                (!property.nextDue || *entry.nextDue < *property.nextDue))
                property.nextDue = entry.nextDue;
            if (severity == ComplianceSeverity::overdue) {
                ++property.overdue;
                ++data.overdueCount;
                data.upcoming.append({.title = entry.title,
                                      .propertyName = name,
                                      .regulation = entry.regulation,
                                      .nextDue = entry.nextDue,
                                      .permanent = entry.nextDue && isPermanentDate(*entry.nextDue),
                                      .status = ComplianceSummaryStatus::overdue});
            } else if (severity == ComplianceSeverity::warning) {
                ++property.warning;
                ++data.warningCount;
            }
            // Counts entries of every severity, those of company-wide records included.
            ++data.totalEntries;
        }
        // Company-wide records are folded into one summary outside the property list. Three
        // ordinary and two company-wide records give three properties and one merged row.
        if (!isCompanyRegelcenterRecord(model.record))
            data.properties.append(property);
        else
            data.companyWide = data.companyWide ? merged(*data.companyWide, property) : property;
    }
    const Timestamp undated = Timestamp::local(3000, 1, 1);
    std::stable_sort(data.upcoming.begin(), data.upcoming.end(), [&](const auto& a, const auto& b) {
        return a.nextDue.value_or(undated) < b.nextDue.value_or(undated);
    });
    std::stable_sort(data.properties.begin(), data.properties.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    // Leaves out the company-wide summary, although its entries are part of the other three
    // totals.
    data.propertyCount = int(data.properties.size());
    return data;
}

QByteArray complianceSummaryPdfBytes(const ComplianceSummaryData& data) {
    Document doc(reportTitle);
    // The same margins must go to paintFlow below, or the rows will not fit the area they were
    // measured for. A page 595 wide leaves 531.
    const double width = doc.pageSize().width() - margins.left() - margins.right();
    const TableLook look{.fontSize = 9, .padding = 4, .grid = false};
    const auto heading = [&](const QString& title) {
        return Block{std::nullopt, {doc.text(title, {13, true, textColor}, width), Document::space(8)}};
    };
    std::vector<Block> body;
    body.push_back(
        {std::nullopt,
         {titleRow(doc, data, width), Document::space(4),
          doc.text(QStringLiteral("Sammanfattning av lagstadgade kontroller"), {13, false, textColor}, width),
          Document::space(6), Document::rule(2, brandOrange, width)}});
    body.push_back({std::nullopt, {Document::space(18), statRow(doc, data, width), Document::space(22)}});
    body.push_back(heading(QStringLiteral("Försenade åtgärder")));
    if (data.upcoming.isEmpty()) {
        body.push_back(
            {std::nullopt,
             {Document::box(
                 {doc.text(QStringLiteral("Inga försenade kontroller. Allt ligger inom giltiga intervall."),
                           {10, false, textColor}, width - 24)},
                 width, 12, lineColor)}});
    } else {
        std::vector<std::vector<Cell>> rows;
        for (const ComplianceSummaryItem& item : data.upcoming) {
            // Trimmed only to detect a blank reference; the text is printed as stored. The
            // optional is read only when the trimmed text is non-empty, which implies that it
            // holds a value.
            const QString regulation = item.regulation.value_or(QString()).trimmed();
            rows.push_back(
                {{item.title},
                 {item.propertyName},
                 {regulation.isEmpty() ? QStringLiteral("–") : *item.regulation},
                 {dueLabel(item)},
                 {complianceSummaryStatusLabel(item.status), TextStyle{9, true, statusColor(item.status)}}});
        }
        // The columns must stand in the same order as the cells filled in above.
        for (Block& table : doc.chunkedTable({{3.2, QStringLiteral("Kontroll")},
                                              {2.4, QStringLiteral("Fastighet")},
                                              {3.0, QStringLiteral("Lagreferens")},
                                              {1.5, QStringLiteral("Senast")},
                                              {1.4, QStringLiteral("Status")}},
                                             rows, rowsPerTable, width, look))
            body.push_back(std::move(table));
    }
    // A copy, since the input is const. The company-wide row is added after the sorted properties
    // and so comes last; with no rows at all, the heading is dropped too.
    QList<CompliancePropertySummary> overview = data.properties;
    if (data.companyWide)
        overview.append(*data.companyWide);
    if (!overview.isEmpty()) {
        body.push_back({std::nullopt, {Document::space(22)}});
        body.push_back(heading(QStringLiteral("Översikt per fastighet")));
        std::vector<std::vector<Cell>> rows;
        for (const CompliancePropertySummary& property : overview)
            rows.push_back({{property.name},
                            {QString::number(property.total)},
                            {QString::number(property.overdue)},
                            {QString::number(property.warning)},
                            {dateOrDash(property.nextDue)}});
        for (Block& table : doc.chunkedTable({{3.6, QStringLiteral("Fastighet")},
                                              {1.4, QStringLiteral("Antal")},
                                              {1.6, QStringLiteral("Försenade")},
                                              {1.8, QStringLiteral("Inom kort")},
                                              {1.6, QStringLiteral("Nästa")}},
                                             rows, rowsPerTable, width, look))
            body.push_back(std::move(table));
    }
    // Runs the paint closures while the document they refer to is still alive, and must come
    // before finish, which yields the bytes.
    doc.paintFlow(body, margins, reportTitle);
    return doc.finish();
}

// Takes the data by value and moves it into the job, so the caller's own object need not outlive
// the call.
Task<QByteArray> buildComplianceSummaryPdf(ComplianceSummaryData data) {
    return runInBackground([data = std::move(data)] { return complianceSummaryPdfBytes(data); });
}

// Only the date goes into the name, so two summaries from the same day get the same file name.
QString complianceSummaryFileName(Timestamp now) {
    return QStringLiteral("Zezavovazar-sammanfattning-") + complianceDate(now) + QStringLiteral(".pdf");
}

} // namespace vemlok
