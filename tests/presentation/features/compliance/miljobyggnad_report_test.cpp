/*
 * Checks the Miljöbyggnad report from the choice of entries to the finished PDF. Entries built by
 * the helpers go through the data collection, which gives one item for each obligatory criterion,
 * and the result is turned into PDF bytes whose page texts are then searched. The smaller rules on
 * the way, namely the summary of a transcript, the choice between a property's entry and the
 * company's, and the file name, are tested directly. A fixed time is handed to the calls that
 * depend on the date.
 */
#include "await.h"
#include "domain/entities/commit.h"
#include "png_bytes.h"
#include "presentation/features/compliance/miljobyggnad_report.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "report_fixtures.h"
#include "stockholm_zone.h"
#include "test_clock.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;

const Timestamp now = Timestamp::local(2025, 3, 5, 9);
const QString obligatoryId = QStringLiteral("MBiD:2.0:04:O:1");

// A completed entry was performed the day before the fixed time, which puts it well inside its
// period. An entry that is not completed keeps what the fixture gave it.
ComplianceEntry mbidEntry(const QString& id, const QString& criterion, bool completed) {
    ComplianceEntry e = test::reportEntry(id, QStringLiteral("Rutin"), now + 30 * 24h);
    e.categoryId = QStringLiteral("miljobyggnad");
    e.programId = QStringLiteral("miljobyggnad");
    e.criterionId = criterion;
    if (completed)
        e.lastPerformed = now - 24h;
    return e;
}

// Collecting is asynchronous, so the helper waits up to 60 seconds for the result. The spaces
// around the property name are there to show that the report trims it, and the budget leaves room
// for 150 images.
MiljobyggnadReportData dataFor(QList<ComplianceEntry> entries, QList<ComplianceEntry> companyEntries = {},
                               QHash<QString, Commit> commits = {}) {
    return awaitResult(
        collectMiljobyggnadReportData(test::reportModel("fp", " Solbacken ", std::move(entries)),
                                      std::move(companyEntries), std::move(commits), {},
                                      std::make_shared<ReportImageBudget>(ReportImageBudget{150}), now, {}),
        std::chrono::seconds(60));
}

TEST(MiljobyggnadReportTest, TranscriptSummaryStopsAtTheAttachmentsAndAfterSixHundredCharacters) {
    struct Case {
        QString text;
        std::optional<QString> summary;
    };
    // Exactly 600 characters pass unchanged. With 601 the first 600 are kept and an ellipsis is
    // added, so the result is itself 601 characters long.
    const QString exact = QString(600, QLatin1Char('a'));
    // Text from the attachment heading onwards is dropped and the rest is trimmed. When nothing
    // remains the summary is absent, not an empty string.
    for (const Case& c : {Case{exact, exact}, Case{exact + QLatin1Char('b'), exact + QChar(0x2026)},
                          Case{QStringLiteral("  Utfört enligt plan.\n\nBilagor:\n- a.pdf | url=/a.pdf"),
                               QStringLiteral("Utfört enligt plan.")},
                          Case{QStringLiteral("Bilagor:\n- a.pdf"), std::nullopt},
                          Case{QStringLiteral("  "), std::nullopt}}) {
        EXPECT_EQ(transcriptSummary(c.text), c.summary) << c.text.left(40).toStdString();
    }
}

TEST(MiljobyggnadReportTest, ACompletedCompanyEntryWinsOnlyOverAnIncompletePropertyEntry) {
    const auto criteria = MbidCriteriaIndex::current();
    struct Case {
        bool propertyDone;
        bool companyDone;
        const char* chosen;
    };
    // Covers all four combinations. The company's entry is taken in just one of them, when it is
    // done and the property's is not; a tie goes to the property.
    for (const Case& c :
         {Case{false, false, "p"}, Case{true, true, "p"}, Case{false, true, "c"}, Case{true, false, "p"}}) {
        const MbidReportChoice choice =
            chooseMbidReportEntries({mbidEntry("p", obligatoryId, c.propertyDone)},
                                    {mbidEntry("c", obligatoryId, c.companyDone)}, now, *criteria);
        EXPECT_EQ(choice.byCriterion.value(obligatoryId).id, QString::fromUtf8(c.chosen));
        // Holds in every case, also when the property's own entry was chosen.
        EXPECT_TRUE(choice.companyCriterionIds.contains(obligatoryId));
    }
}

TEST(MiljobyggnadReportTest, WithoutCriteriaEveryObligatoryCriterionIsMissing) {
    test::StockholmZone zone;
    // The one entry belongs to no Miljöbyggnad criterion, so it must not fill any of the fifteen
    // rows.
    const MiljobyggnadReportData data = dataFor({test::reportEntry("x", "Hiss", now)});
    EXPECT_EQ(data.propertyName, QStringLiteral("Solbacken"));
    EXPECT_EQ(data.items.size(), 15);
    const QByteArray pdf = miljobyggnadReportPdfBytes(data);
    EXPECT_EQ(test::pdfTitle(pdf), QStringLiteral("Miljöbyggnad iDrift – Solbacken"));
    const QStringList pages = test::pdfPageTexts(pdf);
    ASSERT_FALSE(pages.isEmpty());
    const QString all = pages.join(QLatin1Char('\n'));
    EXPECT_EQ(all.count(QStringLiteral("Saknas")), 15);
    for (const char* text : {"0p", "0/15", "15 kvar att uppfylla", "15 kriterier i underlaget",
                             "Inga kriterier registrerade.", "Inga bevis kopplade ännu."})
        EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Sida %1 av %2").arg(i + 1).arg(pages.size())));
        // The running title must be on every page except the first.
        EXPECT_EQ(pages[i].contains(QStringLiteral("Miljöbyggnad iDrift – Solbacken")), i > 0);
    }
}

TEST(MiljobyggnadReportTest, EvidenceShowsTheJournalEntryAndCaptionsEachPage) {
    test::StockholmZone zone;
    test::TestClock clock;
    clock.setNow(now.toTimePoint());
    // The entry and the commit are joined by the id k1, which is also the key in the map of
    // commits.
    ComplianceEntry done = mbidEntry("p", obligatoryId, true);
    done.linkedCommitId = QStringLiteral("k1");
    done.taskWorkOrderAssigneeName = QStringLiteral(" Eva Ek ");
    const Commit commit{
        .id = UniqueId("k1"),
        .companyId = UniqueId("c1"),
        .createdBy = UniqueId("u1"),
        .propertyId = UniqueId("fp"),
        .source = ZevivoVource::manual,
        .date = Timestamp::local(2025, 2, 1),
        .transcript = QStringLiteral("Rutinen genomgången.\n\nBilagor:\n- lista.docx | url=/lista.docx")};
    // Kept non-const because an attachment is added to the item below, before the PDF is made.
    MiljobyggnadReportData data = dataFor({done}, {}, {{QStringLiteral("k1"), commit}});
    ASSERT_FALSE(data.items.isEmpty());
    const auto item = std::find_if(data.items.begin(), data.items.end(),
                                   [](const auto& i) { return i.criterionId == obligatoryId; });
    ASSERT_NE(item, data.items.end());
    EXPECT_TRUE(item->done);
    ASSERT_TRUE(item->evidence);
    EXPECT_EQ(item->evidence->summary, QStringLiteral("Rutinen genomgången."));
    // Three pages of one attachment, captioned by page.
    const QByteArray png = test::pngBytes(QSize(60, 80), Qt::gray);
    // The docx from the transcript is already attachment 1, so this one becomes number 2 and the
    // heading counts two. Its three images give captions up to page 3 of 3.
    item->evidence->attachments.append({QStringLiteral("foton.pdf"), {png, png, png}, std::nullopt});

    const QString all = test::pdfPageTexts(miljobyggnadReportPdfBytes(data)).join(QLatin1Char('\n'));
    // The date shown is the commit's, 1 February, and not the day the entry was last performed, 4
    // March. The assignee's name appears without its spaces.
    for (const QString& text :
         {QStringLiteral("Uppfylld"), QStringLiteral("UPPFYLLD"), QStringLiteral("1/15"),
          QStringLiteral("Datum: 2025-02-01"), QStringLiteral("Utförd av: Eva Ek"),
          QStringLiteral("Bilagor (2):"), QStringLiteral("Filtypen kan inte visas i underlaget"),
          QStringLiteral("Bilaga ") + obligatoryId + ".2 – foton.pdf",
          QStringLiteral(" · sida 3 av 3 – ") + obligatoryId})
        EXPECT_TRUE(all.contains(text)) << text.toStdString();
}

// Each forbidden character becomes one underscore, with no merging: the six characters after B,
// the tab among them, give six underscores. Spaces are kept, and the date comes from the time
// passed in.
TEST(MiljobyggnadReportTest, FileNameReplacesCharactersAFileCannotHold) {
    EXPECT_EQ(miljobyggnadReportFileName(QStringLiteral("Hus: A*B?\"<>|\t1"), now),
              QStringLiteral("Miljobyggnad-Hus_ A_B______1-2025-03-05.pdf"));
}

} // namespace
} // namespace vemlok
