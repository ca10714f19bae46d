/*
 * Checks the compliance summary in two stages: the counts and rows that buildComplianceSummaryData
 * derives from property models, and the PDF that complianceSummaryPdfBytes makes from them. The
 * data tests read fields directly; the parameterised PDF test turns the bytes back into page
 * texts, sizes and a title and looks for expected wording. Due dates are judged against one fixed
 * moment shared by the tests, so moving it changes which entries are overdue or close to due, and
 * with that the expected numbers.
 */
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/compliance_summary_pdf.h"
#include "report_fixtures.h"
#include "stockholm_zone.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::reportEntry;
using test::reportModel;

// Due dates are chosen around this moment: 2025-02-01 is overdue, 2025-03-20 is 17 days ahead and
// gives a warning, 2026-01-01 gives neither.
const Timestamp now = Timestamp::local(2025, 3, 3, 10, 30);

// Due days cycle through 1 to 28, so the dates stay valid for any count. With 50 entries, i = 27
// is the one that lands on 2024-01-28, and i = 28 starts again at 2024-01-01.
QList<ComplianceEntry> overdueEntries(int count) {
    QList<ComplianceEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(reportEntry(QStringLiteral("e%1").arg(i), QStringLiteral("Kontroll %1").arg(i),
                                   Timestamp::local(2024, 1, 1 + i % 28)));
    return entries;
}

TEST(ComplianceSummaryDataTest, CountsSortsAndNamesAsTheReportShowsThem) {
    ComplianceEntry permanent = reportEntry("p", "Permanent", Timestamp::local(9999, 12, 31));
    ComplianceEntry undated = reportEntry("u", "Utan datum", std::nullopt);
    ComplianceEntry late = reportEntry("l", "OVK", Timestamp::local(2025, 1, 10));
    late.regulation = QStringLiteral("PBL 8 kap");
    ComplianceEntry later = reportEntry("l2", "Hiss", Timestamp::local(2025, 2, 1));
    ComplianceEntry soon = reportEntry("s", "Radon", Timestamp::local(2025, 3, 20));
    ComplianceEntry companyLate = reportEntry("c", "Brandskydd", Timestamp::local(2024, 12, 1));
    const QList<PropertyComplianceModel> models = {
        reportModel("fp-b", "  ", {later, permanent}),
        reportModel("fp-a", "beta", {late, soon}),
        reportModel("fp-c", "Alfa", {undated}),
        test::companyWideModel({companyLate}),
    };

    const ComplianceSummaryData data = buildComplianceSummaryData(models, now);

    // Overdue are Hiss, OVK and Brandskydd; Radon is the single warning. The undated and the
    // permanent entry add to the total of six but to neither count, and the company-wide model is
    // not one of the three properties.
    EXPECT_EQ(data.overdueCount, 3);
    EXPECT_EQ(data.warningCount, 1);
    EXPECT_EQ(data.totalEntries, 6);
    EXPECT_EQ(data.propertyCount, 3);
    QStringList upcoming;
    // The list holds the overdue entries, oldest due date first; Radon, merely close to due, stays
    // out. A blank property name is replaced by the fingerprint, hence fp-b.
    for (const ComplianceSummaryItem& item : data.upcoming)
        upcoming.append(item.title + QLatin1Char('@') + item.propertyName);
    EXPECT_EQ(upcoming, QStringList({"Brandskydd@Gäller samtliga fastigheter", "OVK@beta", "Hiss@fp-b"}));
    QStringList properties;
    for (const CompliancePropertySummary& p : data.properties)
        properties.append(p.name);
    // Capitals first: plain code-unit order.
    EXPECT_EQ(properties, QStringList({"Alfa", "beta", "fp-b"}));
    // The permanent date is never the next date.
    EXPECT_EQ(data.properties[2].nextDue, later.nextDue);
    EXPECT_EQ(data.properties[0].nextDue, std::nullopt);
}

TEST(ComplianceSummaryDataTest, TheRowsAddUpToTheTotalsAndTheCardsAgreeWithTheScreen) {
    // The two company-wide models must end up in one row: three entries plus one give the 4
    // expected in the PDF text further down.
    const QList<PropertyComplianceModel> models = {
        reportModel("fp-a", "Alfa",
                    {reportEntry("a1", "OVK", Timestamp::local(2025, 1, 10)),
                     reportEntry("a2", "Radon", Timestamp::local(2025, 3, 20))}),
        test::companyWideModel({reportEntry("c1", "Brandskydd", Timestamp::local(2024, 12, 1)),
                                reportEntry("c2", "Hiss", Timestamp::local(2025, 3, 10)),
                                reportEntry("c3", "Energi", Timestamp::local(2026, 1, 1))}),
        test::companyWideModel({reportEntry("d1", "Cisterner", Timestamp::local(2025, 3, 15))}),
    };
    const ComplianceSummaryData data = buildComplianceSummaryData(models, now);

    ASSERT_TRUE(data.companyWide.has_value());
    EXPECT_EQ(data.companyWide->name, QStringLiteral("Gäller samtliga fastigheter"));
    // The next date may lie in the past: it is the earliest due date among the merged entries,
    // here the overdue Brandskydd.
    EXPECT_EQ(data.companyWide->nextDue, Timestamp::local(2024, 12, 1));
    QList<CompliancePropertySummary> rows = data.properties;
    // The company-wide row is kept apart from the property rows, so the sums match the totals once
    // it is added: 2 + 4 entries, 1 + 1 overdue, 1 + 2 warnings.
    rows.append(*data.companyWide);
    int total = 0, overdue = 0, warning = 0;
    for (const CompliancePropertySummary& row : rows) {
        total += row.total;
        overdue += row.overdue;
        warning += row.warning;
    }
    EXPECT_EQ(total, data.totalEntries);
    EXPECT_EQ(overdue, data.overdueCount);
    EXPECT_EQ(warning, data.warningCount);
    // The tile counts come from a separate function given the same models and moment; a rule
    // changed on one side alone makes these comparisons fail.
    const ComplianceSummaryCounts tiles = complianceSummaryCounts(models, now);
    EXPECT_EQ(tiles.overdue, data.overdueCount);
    EXPECT_EQ(tiles.warning, data.warningCount);
    EXPECT_EQ(tiles.properties, data.propertyCount);

    // Cutting at the heading keeps the text before it from matching. The pattern reads the row as
    // total 4, overdue 1, warning 2 and next date, and accepts whatever blanks the text extraction
    // puts between cells.
    const QString overview =
        test::pdfText(complianceSummaryPdfBytes(data)).section(QStringLiteral("Översikt per fastighet"), 1);
    EXPECT_TRUE(overview.contains(
        QRegularExpression(QStringLiteral("Gäller samtliga fastigheter\\s+4\\s+1\\s+2\\s+2024-12-01"))))
        << overview.toStdString();
}

struct SummaryPdfCase {
    const char* name;
    // A function rather than a list, so the models are built when the test runs and not while the
    // parameters are registered.
    std::function<QList<PropertyComplianceModel>()> models;
    int pages;
    int tableHeaders;
    QStringList present;
    QStringList absent;
};

class ComplianceSummaryPdfTest : public ::testing::TestWithParam<SummaryPdfCase> {};

TEST_P(ComplianceSummaryPdfTest, PagesTablesAndTexts) {
    const SummaryPdfCase& c = GetParam();
    const QByteArray pdf = complianceSummaryPdfBytes(buildComplianceSummaryData(c.models(), now));

    EXPECT_EQ(test::pdfTitle(pdf), QStringLiteral("Zezavovazar – Sammanfattning"));
    const QList<QSizeF> sizes = test::pdfPageSizes(pdf);
    // Fatal on a mismatch, because sizes.first() below needs a page to exist.
    ASSERT_EQ(sizes.size(), c.pages);
    // A4 in points, 210 by 297 mm, with half a point of tolerance.
    EXPECT_NEAR(sizes.first().width(), 595.28, 0.5);
    EXPECT_NEAR(sizes.first().height(), 841.89, 0.5);
    const QStringList pages = test::pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), c.pages);
    for (int i = 0; i < c.pages; ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Sida %1 av %2").arg(i + 1).arg(c.pages))) << i;
        // The running title belongs on the pages after the first, so its presence must equal i >
        // 0; page one is checked for not having it.
        EXPECT_EQ(pages[i].contains(QStringLiteral("Zezavovazar – Sammanfattning")), i > 0) << i;
    }
    const QString all = pages.join(QLatin1Char('\n'));
    EXPECT_EQ(all.count(QStringLiteral("Lagreferens")), c.tableHeaders);
    for (const QString& text : c.present)
        EXPECT_TRUE(all.contains(text)) << text.toStdString();
    for (const QString& text : c.absent)
        EXPECT_FALSE(all.contains(text)) << text.toStdString();
}

// Fifty overdue rows give three table headers on two pages, so at least one page carries two. The
// other cases have nothing overdue and expect a sentence and no header. The case names become part
// of the test names and must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComplianceSummaryPdfTest,
    ::testing::Values(
        SummaryPdfCase{"fiftyOverdue",
                       [] { return QList{reportModel("fp", "Storgården", overdueEntries(50))}; },
                       2,
                       3,
                       {"Försenade åtgärder", "Kontroll 49", "Översikt per fastighet", "Storgården",
                        "Genererad 2025-03-03 10:30", "2024-01-28"},
                       {}},
        SummaryPdfCase{"onlyCompanyWide",
                       [] {
                           QList<ComplianceEntry> entries;
                           for (int i = 0; i < 4; ++i)
                               entries.append(reportEntry(QStringLiteral("c%1").arg(i), "Brandskydd",
                                                          Timestamp::local(2030, 1, 1)));
                           return QList{test::companyWideModel(entries)};
                       },
                       1,
                       0,
                       {"4 kontroller totalt",
                        "Inga försenade kontroller. Allt ligger inom giltiga intervall.",
                        "Översikt per fastighet", "Gäller samtliga fastigheter"},
                       {}},
        SummaryPdfCase{"undatedAndPermanentAreNotOverdue",
                       [] {
                           // Another day in the year 9999 than the 31 December used above: it must
                           // not count as overdue either.
                           ComplianceEntry permanent =
                               reportEntry("p", "Tillstånd", Timestamp::local(9999, 1, 1));
                           return QList{reportModel("fp", "Ekbacken",
                                                    {reportEntry("o", "OVK", std::nullopt), permanent})};
                       },
                       1,
                       0,
                       {"Ekbacken", "Inga försenade kontroller."},
                       {"Tills vidare"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComplianceSummaryPdfFailureTest, UnreadableFontsFailTheBuild) {
    // Stays in scope until the test ends, so the fonts fail while the PDF is built; the build has
    // to throw and not return a document.
    test::FailingReportFonts failing;
    EXPECT_ANY_THROW(complianceSummaryPdfBytes(buildComplianceSummaryData({}, now)));
}

TEST(ComplianceSummaryPdfFailureTest, FileNameCarriesTheDay) {
    EXPECT_EQ(complianceSummaryFileName(now), QStringLiteral("Zezavovazar-sammanfattning-2025-03-03.pdf"));
}

} // namespace
} // namespace vemlok
