/*
 * Checks how raw compliance entries are tied to Miljöbyggnad criteria and how they add up to
 * points and completed criteria. Entries are written as JSON and read as the application reads
 * them, then judged against a small criteria table made here, so that the outcomes do not hang on
 * the real one. The last test repeats the central checks on the built-in table. The fixture sets
 * the clock to the same moment as its own time value, because some rules are given the time and
 * others, such as the summary, are not.
 */
#include "core/json/json_reader.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "stockholm_zone.h"
#include "test_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

ComplianceEntry read(const char* raw) {
    return ComplianceEntry::fromRaw(parseJson(QString::fromUtf8(raw)), QStringLiteral("fp1"));
}

// Fifteen obligatory criteria and a few optional ones, as the real table has them.
MbidCriteriaIndex testCriteria() {
    QList<MbidCriterionFacts> criteria;
    // The number is padded to two digits, so ids run from 01 to 15. The spaces around the level
    // must not stop a criterion from counting as obligatory. Number 1 alone has company scope and
    // number 2 alone cannot be repeated; later cases depend on both.
    for (int i = 1; i <= 15; ++i)
        criteria.append({.id = QStringLiteral("MBiD:2.0:%1:O:1").arg(i, 2, 10, QLatin1Char('0')),
                         .title = QStringLiteral("Obligatorisk %1").arg(i),
                         .level = QStringLiteral(" Obligatorisk "),
                         .interval = MbidCriterionFacts::Interval{
                             .companyScope = i == 1, .repeatable = i != 2, .cycleDays = 365}});
    criteria[0].title = QStringLiteral("Digital felanmälan");
    // The single optional criterion must stay out of the total, which remains 15.
    criteria.append({.id = "MBiD:2.0:03:V:4",
                     .title = "Valfri fyra",
                     .level = "Valfri",
                     .points = 1,
                     .interval = MbidCriterionFacts::Interval{.repeatable = true, .cycleDays = 365}});
    return MbidCriteriaIndex(criteria);
}

class MiljobyggnadRulesTest : public ::testing::Test {
protected:
    MiljobyggnadRulesTest() { clock.setNow(Timestamp::local(2025, 5, 1, 10).toTimePoint()); }

    // Members are built in this order, so the zone is in place before the local time below is
    // worked out.
    test::StockholmZone zone;
    test::TestClock clock;
    MbidCriteriaIndex criteria = testCriteria();
    Timestamp now = Timestamp::local(2025, 5, 1, 10);
};

TEST_F(MiljobyggnadRulesTest, CriterionIdOfAnEntry) {
    // The criterion id is trimmed and goes before the unique key. A title is matched with case and
    // extra spaces ignored, but only for an entry in the Miljöbyggnad category. A key gives the id
    // after its prefix, be it miljobyggnad or doc, and a blank remainder gives nothing.
    const struct {
        const char* raw;
        std::optional<QString> id;
    } cases[] = {
        {R"~({"title":"x","criterionId":" MBiD:2.0:09:O:1 ","uniqueKey":"miljobyggnad:y"})~",
         "MBiD:2.0:09:O:1"},
        {R"~({"title":"  digital   FELANMÄLAN ","categoryId":"MILJOBYGGNAD"})~", "MBiD:2.0:01:O:1"},
        {R"~({"title":"Digital felanmälan","categoryId":"ovk"})~", std::nullopt},
        {R"~({"title":"a","uniqueKey":"miljobyggnad:MBiD:2.0:03:V:4"})~", "MBiD:2.0:03:V:4"},
        {R"~({"title":"a","uniqueKey":"doc:MBiD:2.0:05:O:1"})~", "MBiD:2.0:05:O:1"},
        {R"~({"title":"a","uniqueKey":"miljobyggnad:   "})~", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(mbidCriterionIdFromEntry(read(c.raw), criteria), c.id);
    }
    EXPECT_TRUE(isCompanyWideMbidCriterionId(QStringLiteral(" MBiD:2.0:01:O:1 "), criteria));
    EXPECT_FALSE(isCompanyWideMbidCriterionId(QStringLiteral("MBiD:2.0:09:O:9"), criteria));
    // The same criterion id gives different answers here: without a programme or category the
    // entry does not count as company-wide.
    EXPECT_FALSE(isCompanyWideMbidEntry(read(R"~({"criterionId":"MBiD:2.0:01:O:1"})~"), criteria));
    EXPECT_TRUE(isCompanyWideMbidEntry(
        read(R"~({"criterionId":"MBiD:2.0:01:O:1","programId":"miljobyggnad"})~"), criteria));
}

TEST_F(MiljobyggnadRulesTest, CompletedAndValid) {
    // The time is 1 May 2025. An entry due that day is still valid and one due the day before is
    // not. Without a due date the 365-day cycle counts from the last time: 2 May 2024 holds, 30
    // April 2024 has run out. A future due date does not help an entry never performed, and
    // criterion 2, which is not repeated, stays valid long after its date.
    const struct {
        const char* raw;
        bool valid;
    } cases[] = {
        {R"~({"categoryId":"miljobyggnad","lastPerformed":"2025-01-01","nextDue":"2025-05-01"})~", true},
        {R"~({"categoryId":"miljobyggnad","lastPerformed":"2025-01-01","nextDue":"2025-04-30"})~", false},
        {R"~({"categoryId":"miljobyggnad","lastPerformed":"2024-05-02"})~", true},
        {R"~({"categoryId":"miljobyggnad","lastPerformed":"2024-04-30"})~", false},
        {R"~({"categoryId":"miljobyggnad","nextDue":"2026-01-01"})~", false},
        {R"~({"criterionId":"MBiD:2.0:02:O:1","lastPerformed":"2020-01-01","nextDue":"2021-01-01"})~", true},
        {R"~({"title":"OVK","lastPerformed":"2025-01-01","nextDue":"2026-01-01"})~", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(isMbidEntryCompletedAndValid(read(c.raw), now, criteria), c.valid);
    }
}

TEST_F(MiljobyggnadRulesTest, PointsAndSummary) {
    // The first two share a key, so they count once, with the 3 points of the first. The fourth is
    // in another category and its 2 points are left out, yet its key still marks criterion 05 as
    // done. The fifth does the same for 06. That gives 3 points and 2 of 15.
    const QList<ComplianceEntry> entries{
        read(R"~({"categoryId":"miljobyggnad","uniqueKey":"k","points":3,"lastPerformed":"2025-04-01"})~"),
        read(R"~({"categoryId":"miljobyggnad","uniqueKey":"k","points":5,"lastPerformed":"2025-04-01"})~"),
        read(R"~({"categoryId":"miljobyggnad","title":"Utan poäng","lastPerformed":"2025-04-01"})~"),
        read(R"~({"categoryId":"ovk","uniqueKey":"miljobyggnad:MBiD:2.0:05:O:1","points":2,
                  "lastPerformed":"2025-04-01","nextDue":"2026-01-01"})~"),
        read(
            R"~({"programId":"miljobyggnad","criterionId":"MBiD:2.0:06:O:1","lastPerformed":"2025-04-01"})~"),
    };
    EXPECT_EQ(miljoByggnadPoints(entries, criteria), 3);
    EXPECT_EQ(mbidSummary(entries, criteria), (MbidCompletionSummary{3, 2, 15}));
    // The set narrows both the done count and the total, here to 05 out of 05 and 07, while the
    // points stay at 3.
    EXPECT_EQ(mbidSummary(entries, criteria, QSet<QString>{"MBiD:2.0:05:O:1", "MBiD:2.0:07:O:1"}),
              (MbidCompletionSummary{3, 1, 2}));
    EXPECT_EQ(mbidSummary({}, criteria), (MbidCompletionSummary{0, 0, 15}));
}

// The index the application uses, made from the built-in criteria table.
TEST_F(MiljobyggnadRulesTest, TheBuiltInTable) {
    const auto table = MbidCriteriaIndex::current();
    // Both calls must give the same shared index, not two equal copies.
    ASSERT_EQ(table, MbidCriteriaIndex::current());
    EXPECT_EQ(table->criteria().size(), 90);
    EXPECT_EQ(mbidSummary({}, *table), (MbidCompletionSummary{0, 0, 15}));

    const MbidCriterionFacts* felanmalan = table->byId("MBiD:2.0:01:O:1");
    ASSERT_NE(felanmalan, nullptr);
    EXPECT_EQ(felanmalan->points, 0);
    EXPECT_EQ(felanmalan->level, "Obligatorisk");
    ASSERT_TRUE(felanmalan->interval);
    EXPECT_TRUE(felanmalan->interval->companyScope);
    // Differs from the table made above, where criterion 1 can be repeated.
    EXPECT_FALSE(felanmalan->interval->repeatable);
    EXPECT_EQ(felanmalan->interval->cycleDays, 3650);
    ASSERT_NE(table->byId("MBiD:2.0:11:V:2e"), nullptr);
    EXPECT_EQ(table->byId("MBiD:2.0:11:V:2e")->points, 1);
    EXPECT_EQ(table->idByNormalizedName(normalizeMbidName(" OVK ")), "MBiD:2.0:05:O:1");

    int companyWide = 0;
    for (const MbidCriterionFacts& criterion : table->criteria())
        companyWide += isCompanyWideMbidCriterionId(criterion.id, *table);
    EXPECT_EQ(companyWide, 10);

    // The first entry is found by its title and completes obligatory criterion 05. The second is
    // optional: it brings the one point but no completed criterion, and it is due today, which
    // still counts.
    const QList<ComplianceEntry> done{
        read(R"~({"categoryId":"miljobyggnad","title":"OVK","lastPerformed":"2025-04-01",
                  "nextDue":"2026-04-01"})~"),
        read(R"~({"categoryId":"miljobyggnad","criterionId":"MBiD:2.0:01:V:1","points":1,
                  "lastPerformed":"2025-04-01","nextDue":"2025-05-01"})~"),
    };
    EXPECT_EQ(mbidSummary(done, *table), (MbidCompletionSummary{1, 1, 15}));
}

} // namespace
} // namespace vemlok
