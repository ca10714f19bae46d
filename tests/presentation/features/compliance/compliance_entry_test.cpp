/*
 * Checks how a ComplianceEntry is built from raw JSON, written back to JSON, and turned into a
 * severity, an interval and Swedish display texts. Most tests pass a JSON literal through read()
 * and compare the resulting entry with a table row, so a new rule usually means a new row. The
 * fixture is built anew for each test, so no entry or zone state carries over between them. One
 * test feeds toRaw() back into fromRaw() to show that repeated saves are stable.
 */
#include "core/json/json_reader.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "stockholm_zone.h"

#include <QColor>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// The fixed fingerprint becomes the prefix of derived ids, which is why expected ids begin with
// "fp1-". The literals hold Swedish letters and dashes, so they are decoded as UTF-8.
ComplianceEntry read(const char* raw, const QString& fingerprint = QStringLiteral("fp1")) {
    return ComplianceEntry::fromRaw(parseJson(QString::fromUtf8(raw)), fingerprint);
}

class ComplianceEntryTest : public ::testing::Test {
protected:
    // Held as a member so that it is in place before the test body runs and until it ends; the
    // local times and the summer time day counts below depend on it.
    test::StockholmZone zone;
};

TEST_F(ComplianceEntryTest, NumbersFallBackAndAreBounded) {
    // Zero, negative and unreadable values give the defaults, 90 and 365. Only warningDays is
    // capped here: 400 becomes 365 while a cycleDays of 5000 stays. A JSON number is truncated,
    // 12.9 to 12, but the text "12.9" is no whole number and gives the default.
    const struct {
        const char* raw;
        int warningDays;
        int cycleDays;
    } cases[] = {
        {R"~({"warningDays":0,"cycleDays":0})~", 90, 365},
        {R"~({"warningDays":-5})~", 90, 365},
        {R"~({"warningDays":"abc"})~", 90, 365},
        {R"~({"warningDays":400,"cycleDays":5000})~", 365, 5000},
        {R"~({"warningDays":"30","cycleDays":" 12 "})~", 30, 12},
        {R"~({"warningDays":12.9,"cycleDays":"12.9"})~", 12, 365},
        {R"~({})~", 90, 365},
    };
    for (const auto& c : cases) {
        // Names the failing row, since a failed EXPECT lets the loop go on.
        SCOPED_TRACE(c.raw);
        const ComplianceEntry entry = read(c.raw);
        EXPECT_EQ(entry.warningDays, c.warningDays);
        EXPECT_EQ(entry.cycleDays, c.cycleDays);
    }
}

TEST_F(ComplianceEntryTest, TitleIdAndRepeatableAreReadWithTheirFallbacks) {
    // A blank title gives way to the label, then to "Okänd kontroll". The radon category, in any
    // case, and a complaint title turn repeatable off, but an explicit value wins, as e5 shows.
    // Imported titles lose a trailing year and "(utdrag)"; e9, with a regulation and no
    // "(utdrag)", keeps its title whole.
    const struct {
        const char* raw;
        const char* title;
        const char* id;
        bool repeatable;
    } cases[] = {
        {R"~({"title":"OVK","categoryId":"ovk"})~", "OVK", "fp1-8b30b46b", true},
        {R"~({"title":" ","label":"Hiss","id":" e1 "})~", "Hiss", "e1", true},
        {R"~({"id":"e2"})~", "Okänd kontroll", "e2", true},
        {R"~({"id":"e3","categoryId":"Radon"})~", "Okänd kontroll", "e3", false},
        {R"~({"id":"e4","title":"Ventilation (klagomål)"})~", "Ventilation (klagomål)", "e4", false},
        {R"~({"id":"e5","title":"Ventilation (klagomål)","repeatable":"YES"})~", "Ventilation (klagomål)",
         "e5", true},
        {R"~({"id":"e6","title":"OVK","repeatable":" No "})~", "OVK", "e6", false},
        {R"~({"id":"e7","title":"OVK","repeatable":0})~", "OVK", "e7", false},
        {R"~({"id":"e8","dataSource":"doc_import","title":"Energi – Kontor – 2019 (utdrag)"})~",
         "Energi – Kontor", "e8", true},
        {R"~({"id":"e9","dataSource":"doc_import","regulation":"BFS","title":"Energi – Kontor – 2019"})~",
         "Energi – Kontor – 2019", "e9", true},
        {R"~({"id":"e10","dataSource":"doc_import","title":"Energi – Kontor (utdrag)"})~", "Energi – Kontor",
         "e10", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const ComplianceEntry entry = read(c.raw);
        EXPECT_EQ(entry.title, QString::fromUtf8(c.title));
        EXPECT_EQ(entry.id, QString::fromUtf8(c.id));
        EXPECT_EQ(entry.repeatable, c.repeatable);
    }
    // An entry without an id gets one derived from its content, so reading the same JSON twice
    // must give the same id.
    EXPECT_EQ(read(R"~({"title":"OVK"})~").id, read(R"~({"title":"OVK"})~").id);
    EXPECT_NE(read(R"~({"title":"OVK"})~").id, read(R"~({"title":"OVK 2"})~").id);
}

TEST_F(ComplianceEntryTest, WritesTheModelsKeysInOrderAndDropsTheRest) {
    const ComplianceEntry entry =
        read(R"~({"label":" Hiss ","updatedAt":"2025-01-01T00:00:00.000Z","scopeKey":"x",
        "categoryId":" HISS_VARU ","nextDue":"2025-06-01","points":"3","taskWorkOrderDeletedAt":"x",
        "greenLoan":{"status":"eligible"},"linkedCommitId":12})~");
    // Compared as bytes because key order matters, which comparing parsed objects could miss. The
    // id hashes the trimmed, lower-cased category and title joined by a bar. Points turn from text
    // to number, linkedCommitId from number to text.
    EXPECT_EQ(
        dumpJson(entry.toRaw()),
        QByteArray(R"~({"id":"fp1-)~") + fnv1aHex(u"hiss_varu|hiss").toUtf8() +
            R"~(","title":"Hiss","nextDue":"2025-06-01T00:00:00.000","warningDays":90,"dataSource":"web",)~"
            R"~("cycleDays":365,"categoryId":"hiss_varu","points":3,"linkedCommitId":"12","repeatable":true,)~"
            R"~("greenLoan":{"status":"eligible"}})~");
}

TEST_F(ComplianceEntryTest, ASaveLeavesAShortenedImportTitleItDidNotChangeAsItWas) {
    const char* stored = "Energi – Kontor – Plan 2 – 2019 (utdrag)";
    ComplianceEntry entry =
        read(R"~({"id":"e1","dataSource":"doc_import","title":"Energi – Kontor – Plan 2 – 2019 (utdrag)"})~");
    // Several rounds, because writing the shortened title even once would lose "– 2019 (utdrag)"
    // from the stored text for good.
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        EXPECT_EQ(entry.title, "Energi – Kontor – Plan 2");
        const nlohmann::ordered_json raw = entry.toRaw();
        EXPECT_EQ(raw["title"], stored);
        entry = ComplianceEntry::fromRaw(raw, QStringLiteral("fp1"));
    }

    // An edited title no longer matches the shortened one, so it is written as it stands.
    entry.title = QStringLiteral("Energideklaration");
    EXPECT_EQ(entry.toRaw()["title"], "Energideklaration");
}

TEST_F(ComplianceEntryTest, SeverityByTheWarningWindow) {
    // A fixed now keeps the rows independent of the clock. The July date is 61 days away, inside
    // the 90-day window; the September one is 123 days away, outside it.
    const Timestamp now = Timestamp::local(2025, 5, 1, 12);
    const struct {
        const char* raw;
        ComplianceSeverity severity;
    } cases[] = {
        {R"~({"title":"OVK"})~", ComplianceSeverity::unknown},
        {R"~({"title":"OVK","nextDue":"2025-04-30"})~", ComplianceSeverity::overdue},
        {R"~({"title":"OVK","nextDue":"2025-07-01","warningDays":90})~", ComplianceSeverity::warning},
        {R"~({"title":"OVK","nextDue":"2025-09-01","warningDays":90})~", ComplianceSeverity::ok},
        {R"~({"title":"OVK","nextDue":"9999-12-31T00:00:00.000Z"})~", ComplianceSeverity::ok},
        {R"~({"title":"Radon","categoryId":"radon"})~", ComplianceSeverity::ok},
        {R"~({"categoryId":"radon","nextDue":"2025-04-01","taskWorkOrderCompletedAt":"2025-04-02",
            "taskWorkOrderId":"w","taskWorkOrderStatus":"open"})~",
         ComplianceSeverity::overdue},
        {R"~({"categoryId":"radon","nextDue":"2025-04-01","taskWorkOrderCompletedAt":"2025-04-02",
            "taskWorkOrderId":"w","taskWorkOrderStatus":"Done"})~",
         ComplianceSeverity::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(read(c.raw).severity(now), c.severity);
    }
    // The value is ARGB, so the leading FF means opaque.
    EXPECT_EQ(colorOf(ComplianceSeverity::overdue), QColor::fromRgba(0xFFD32F2F));
    EXPECT_EQ(severityName(ComplianceSeverity::warning), "ComplianceSeverity.warning");
}

TEST_F(ComplianceEntryTest, IntervalTexts) {
    // Without both dates cycleDays decides: 730 is 2 × 365, 90 is 3 × 30, and 45 fits neither, so
    // it stays in days. With both dates their distance counts instead: March to September is 184
    // days yet reads as six calendar months. The year 9999 counts as no date, so the last row
    // falls back to cycleDays.
    const struct {
        const char* raw;
        const char* label;
    } cases[] = {
        {R"~({"cycleDays":730})~", "2 år"},
        {R"~({"cycleDays":90})~", "3 månader"},
        {R"~({"cycleDays":45})~", "45 dagar"},
        {R"~({"cycleDays":30})~", "1 månad"},
        {R"~({"lastPerformed":"2024-03-15","nextDue":"2025-03-15"})~", "1 år"},
        {R"~({"lastPerformed":"2024-03-15","nextDue":"2024-09-15"})~", "6 månader"},
        // Whole days of 24 hours: summer time makes it one less.
        {R"~({"lastPerformed":"2024-01-31","nextDue":"2024-04-30"})~", "89 dagar"},
        {R"~({"lastPerformed":"2024-01-31","nextDue":"2024-03-30"})~", "59 dagar"},
        {R"~({"lastPerformed":"2024-01-31","nextDue":"9999-12-31","cycleDays":45})~", "45 dagar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(read(c.raw).intervalLabel(), QString::fromUtf8(c.label));
    }
}

TEST_F(ComplianceEntryTest, DerivedTexts) {
    // A complaint is not asked for its dates, so only the rule is reported missing. The commit id
    // of the completed work order serves here because no linkedCommitId is given.
    const ComplianceEntry complaint =
        read(R"~({"title":"Buller (klagomål)","taskWorkOrderCompletionCommitId":" c9 "})~");
    EXPECT_TRUE(complaint.isComplaint());
    EXPECT_EQ(complaint.missingFields(), QStringList{"Regel saknas"});
    EXPECT_EQ(complaint.effectiveCommitId(), "c9");
    EXPECT_EQ(complaint.sourceInfo(), "Hämtad från webb • Kopplad commit finns");

    const ComplianceEntry manual =
        read(R"~({"title":"Brandskydd","dataSource":"manual","sourceUrl":"https://x.se"})~");
    EXPECT_EQ(manual.missingFields(),
              QStringList({"Regel saknas", "Senast-datum saknas", "Nästa datum saknas"}));
    EXPECT_EQ(manual.sourceInfo(), "Manuell uppdatering • https://x.se");
    EXPECT_EQ(manual.icon(), "local_fire_department");
    EXPECT_EQ(read(R"~({"title":"x","categoryId":"miljobyggnad"})~").icon(), "eco_outlined");
    // Radon is not repeatable by default, yet that alone does not make it a complaint.
    EXPECT_FALSE(read(R"~({"categoryId":"radon","programId":"miljobyggnad"})~").isComplaint());

    // "Ã¤" is the bytes C3 A4 read as Latin-1, which together are the UTF-8 form of "ä".
    EXPECT_EQ(repairMojibake(QString::fromUtf8("HÃ¤lsa")), QString::fromUtf8("Hälsa"));
    // Decodes to a lone no-break space only.
    EXPECT_EQ(repairMojibake(QString::fromUtf8("Â\u00a0")), QString::fromUtf8("Â\u00a0"));
    EXPECT_EQ(repairMojibake(QString::fromUtf8("Ã")), QString(QChar::ReplacementCharacter));
    // "⚡" has no single-byte form, so the text cannot be misread UTF-8 as a whole and stays
    // unchanged.
    EXPECT_EQ(repairMojibake(QString::fromUtf8("Ã€ och ⚡")), QString::fromUtf8("Ã€ och ⚡"));
    // A missing status reads as not done rather than as an empty label.
    EXPECT_EQ(linkedWorkOrderStatusLabel(std::nullopt), "ej klar");
    EXPECT_EQ(linkedWorkOrderStatusLabel(QStringLiteral(" Klar ")), "klar");
    EXPECT_EQ(linkedWorkOrderStatusLabel(QStringLiteral("in_progress")), "håller på");
}

} // namespace
} // namespace vemlok
