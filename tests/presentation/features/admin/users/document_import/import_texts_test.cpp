/*
 * Pins down the text handling behind the document import: how a preview becomes an editable
 * record, how categories, intervals, dates, numbers and inspection results are read from free
 * text, and how keys and user messages are built from the outcome. The functions are called
 * directly, without a backend or a screen. Most tests are tables of input and expected result,
 * whose loops print the input on failure, so a new form is covered by adding a row. Many rows
 * exist for their neighbours: they mark where one reading ends and the next begins, and a change
 * that satisfies one can easily break the other.
 */
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "presentation/features/admin/users/document_import/import_texts.h"
#include "shared/services/commit/commit_tags.h"
#include "shared/services/ingestion/ingestion_models.h"

#include <gtest/gtest.h>

namespace vemlok::document_import {
namespace {

// Goes through the same JSON reading as a real preview, so errors from the parsing reach the
// caller; the TypeError check below depends on that.
EditablePreviewRecord recordFrom(const char* previewJson) {
    return EditablePreviewRecord::fromPreview(
        IngestionPreviewRecordModel::fromJson(parseJson(QByteArray(previewJson))));
}

// The defaults give a record with both date and category, so a test states only what it wants to
// be missing.
EditablePreviewRecord graded(MatchConfidence confidence, const char* date = "2024-01-10",
                             std::optional<QString> categoryId = QStringLiteral("ovk")) {
    EditablePreviewRecord record;
    record.matchConfidence = confidence;
    record.inspectionDate = date;
    record.categoryId = categoryId;
    return record;
}

TEST(EditablePreviewRecordTest, IsBuiltFromOnePreview) {
    // Of the raw fields only "antal" and "fläktar" remain as extras, in document order. Blank and
    // null values, the "__rowIndex" key and keys with a field of their own, such as street and
    // inspector, are left out. A zero is a value and stays.
    const auto record = recordFrom(R"({"property": {"fingerprint": " fp ", "name": " Eken 4 ",
        "address": {"street": " Storgatan 1 ", "city": "Umeå"}},
        "raw": {"documentType": "OVK-protokoll", "street": "skip", "ägare": " ", "antal": 0,
                "__rowIndex": 3, "fläktar": "2 st", "tom": null, "inspector": "Ada"}})");
    EXPECT_EQ(record.name, "Eken 4");
    EXPECT_EQ(record.street, "Storgatan 1");
    EXPECT_EQ(record.postalCode, "");
    EXPECT_EQ(record.city, "Umeå");
    // The fingerprint keeps its blanks, unlike the name and the street, which are trimmed.
    EXPECT_EQ(record.fingerprint, " fp ");
    EXPECT_EQ(record.inspector, "Ada");
    EXPECT_EQ(record.categoryId, "ovk");
    EXPECT_EQ(record.matchConfidence, MatchConfidence::None);
    ASSERT_EQ(record.extraFields.size(), 2);
    EXPECT_EQ(record.extraFields[0].first, "antal");
    EXPECT_EQ(record.extraFields[0].second, 0);
    EXPECT_EQ(record.extraFields[1].first, "fläktar");

    // A date given as a number is refused and not turned into text, so a malformed preview cannot
    // pass as a record with an odd date.
    EXPECT_THROW(recordFrom(R"({"property": {"fingerprint": "f"}, "raw": {"inspectionDate": 2024}})"),
                 TypeError);
}

TEST(EditablePreviewRecordTest, InfersTheCategoryOfADocumentType) {
    // The type may carry more words than the category, and case and outer blanks do not matter. A
    // type that fits nothing gives no category instead of a default one.
    const struct {
        const char* type;
        std::optional<QString> id;
    } cases[] = {
        {"Energideklaration 2019", "energideklaration"},
        {"OVK-protokoll", "ovk"},
        {"el", "elanlaggning"},
        {" Hiss ", "hissar_motordrivna"},
        {"Tryckkärlsbesiktning", "tryckkarl_besiktning"},
        {"Fakturaunderlag", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditablePreviewRecord::inferCategoryId(QString::fromUtf8(c.type)), c.id) << c.type;
}

TEST(EditablePreviewRecordTest, ReadsIntervalsAsDays) {
    // A year counts as 365 days and a month as 30, so "18 mån" is 18 × 30 = 540. A sum of zero is
    // no interval. The limit is 36500 days: 1300 months would be 39000 and are dropped. An
    // oversized part voids the whole text, so "1000 år 6 mån" does not fall back to 180.
    const struct {
        const char* text;
        std::optional<int> days;
    } cases[] = {
        {"3 år", 1095},
        {"18 mån", 540},
        {"0 år 6 mån", 180},
        {"Vart 2 ÅR", 730},
        {"0 år", std::nullopt},
        {"årligen", std::nullopt},
        {"", std::nullopt},
        // Beyond a hundred years an interval is a misread, however many digits it has.
        {"100 år", 36500},
        {"101 år", std::nullopt},
        {"10000000 år", std::nullopt},
        {"99999999999999999999999 år", std::nullopt},
        {"1000 år 6 mån", std::nullopt},
        {"1300 mån", std::nullopt},
        {"5000000000 mån", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditablePreviewRecord::parseIntervalToDays(QString::fromUtf8(c.text)), c.days) << c.text;
}

TEST(ImportTextsTest, TagsAreSanitisedAndNormalised) {
    // The dash and the blanks around it become a single underscore, and the closing exclamation
    // mark leaves nothing behind.
    EXPECT_EQ(sanitizeTag(QString::fromUtf8("OVK – protokoll!")), "ovk_protokoll");
    const QString longTag(60, QLatin1Char('a'));
    QStringList tags{" kontrollpunkt ", "", "kontrollpunkt", longTag};
    for (int i = 0; i < 30; ++i)
        tags += QStringLiteral("t%1").arg(i);
    const QStringList normalized = normalizeCommitTags(tags);
    // Trimming, dropping the empty tag and removing the duplicate leave 32 tags: "kontrollpunkt",
    // the long one and t0 to t29. The first 20 are kept, so the last is t17.
    ASSERT_EQ(normalized.size(), 20);
    EXPECT_EQ(normalized[0], "kontrollpunkt");
    // The long tag is cut to 50 characters, not dropped.
    EXPECT_EQ(normalized[1], longTag.left(50));
    EXPECT_EQ(normalized[2], "t0");
}

TEST(ImportTextsTest, ReadsFlexibleDatesAndLeadingNumbers) {
    // Text without a zone is read as local time, and a missing month or day becomes 1. Only the
    // form ending in Z is read as UTC.
    EXPECT_EQ(parseFlexibleDate("2024-01-10"), Timestamp::local(2024, 1, 10));
    EXPECT_EQ(parseFlexibleDate(" 2024-3 "), Timestamp::local(2024, 3, 1));
    EXPECT_EQ(parseFlexibleDate("2024"), Timestamp::local(2024, 1, 1));
    EXPECT_EQ(parseFlexibleDate("20240110"), Timestamp::local(2024, 1, 10));
    EXPECT_EQ(parseFlexibleDate("2024-01-10T08:00:00Z"), Timestamp::utc(2024, 1, 10, 8));
    EXPECT_EQ(parseFlexibleDate("10 januari"), std::nullopt);
    // A thirteenth month gives no date; it does not roll over into the next year.
    EXPECT_EQ(parseFlexibleDate("2024-13"), std::nullopt);
    EXPECT_EQ(parseLeadingNumber("ca -112,5 kWh/m²"), -112.5);
    EXPECT_EQ(parseLeadingNumber("okänd"), std::nullopt);
    // Blanks are collapsed before the cut, so the limit counts the characters that remain. A blank
    // left at the end by the cut is removed too: "ab cd" cut to 3 is "ab " and becomes "ab".
    EXPECT_EQ(collapsedAndCut("  a \n  b  ", 3), "a b");
    EXPECT_EQ(collapsedAndCut("ab cd", 3), "ab");
}

// Documents write Swedish numbers: thousands grouped with a blank of any kind, a decimal comma.
TEST(ImportTextsTest, ReadsSwedishNumberForms) {
    // The escapes in the rows are a no-break space, a thin space and a narrow no-break space. An
    // escape of this form takes exactly four hex digits, so the digits that follow it belong to
    // the number.
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"2 450", 2450},
        {"2 450 m²", 2450},
        {"2 450,5", 2450.5},
        {"2\u00A0450 m²", 2450},
        {"2\u2009450", 2450},
        {"1\u202F234\u202F567,25 kWh", 1234567.25},
        {"-1 200", -1200},
        {"92 kWh/m²", 92},
        {"Atemp: 850 m²", 850},
        // A blank before a group that is not three digits long separates two numbers.
        {"12 34", 12},
        {"2450 12", 2450},
        {"2 4500", 2},
        {"1968", 1968},
        {"inget tal", std::nullopt},
        // A typographic minus, and points grouping thousands before a decimal comma or in several groups.
        {"−5,5", -5.5},
        {"–5,5", -5.5},
        {"ca –2 450 kWh", -2450},
        // A dash between numbers joins a range; the first number is read.
        {"90–110 kWh", 90},
        {"ca −2 450 kWh", -2450},
        {"2.450,5", 2450.5},
        {"1.234.567", 1234567},
        {"1.234.567,25 kr", 1234567.25},
        // One point alone is a decimal point.
        {"2.45", 2.45},
        {"2.450", 2.45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLeadingNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    // Too many digits for a finite number: no value, rather than an infinite one written on.
    EXPECT_EQ(parseLeadingNumber(QString(400, QLatin1Char('9'))), std::nullopt);
    // The decimal part does not rescue the value: 400 nines are far beyond the largest double,
    // which is about 1.8e308.
    EXPECT_EQ(parseLeadingNumber(QString(400, QLatin1Char('9')) + ",5 m²"), std::nullopt);
}

// Only a result that says passed, with nothing that takes it back, is a pass.
TEST(ImportTextsTest, ReadsWhatAnInspectionResultSays) {
    using enum InspectionVerdict;
    // Words cannot be judged one at a time. "Ej godkänd" contains the word for a pass, while "Inga
    // anmärkningar" has a negation and still passes. A demand for a new inspection outweighs a
    // pass in the same text. Unclear is text that gives no verdict; NotStated is blank text.
    const struct {
        const char* result;
        InspectionVerdict verdict;
    } cases[] = {
        {"Godkänd", Passed},
        {"GODKÄNT", Passed},
        {"godk.", Passed},
        {"OK", Passed},
        {"Godkänd: Ja", Passed},
        {"Godkänd med anmärkning", Passed},
        {"Inga anmärkningar", Passed},
        {"Utan anmärkning", Passed},
        {"Ingen åtgärd krävs", Passed},
        {"Ej godkänd", Failed},
        {"Ej godkänd – läckage", Failed},
        {"EJ GODKÄND", Failed},
        {"Inte godkänt", Failed},
        {"Icke godkänd", Failed},
        {"Underkänd", Failed},
        {"Ej OK", Failed},
        {"Ombesiktning krävs", Failed},
        {"Godkänd – ombesiktning krävs", Failed},
        {"Ej godk. – sotning ej möjlig", Failed},
        {"Godkänd: Nej", Failed},
        {"Användningsförbud", Failed},
        {"Nyttjandeförbud", Failed},
        {"Nyttjandeforbud", Failed},
        {"Brister åtgärdas", Failed},
        {"Godkännande saknas", Failed},
        {"45 Bq/m³", Unclear},
        {"Se bilaga", Unclear},
        {"C", Unclear},
        {"???", Unclear},
        {"", NotStated},
        {"  ", NotStated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readInspectionResult(QString::fromUtf8(c.result)), c.verdict) << c.result;
}

// A chosen import category files the records of its own kind and those without one; a record of
// another kind keeps its own.
TEST(ImportTextsTest, TheChosenCategoryFitsOnlyRecordsOfItsKind) {
    // Looks up a built-in category by id and returns a copy.
    const auto builtIn = [](const char* id) {
        for (const CommitCategoryInfo& category : getBuiltInCommitCategories()) {
            if (category.id == QLatin1String(id))
                return category;
        }
        // GoogleTest's fatal assertions return without a value and cannot be used in a lambda that
        // returns one. The failure is recorded here and an empty category lets the rest of the
        // table run.
        ADD_FAILURE() << "no built-in category " << id;
        return CommitCategoryInfo{};
    };
    // The id says nothing about the kind of inspection, so the kind has to come from the title.
    const CommitCategoryInfo quickCommand{
        .id = "qc_7", .title = "Legionellaprov", .actionType = "quick_command"};
    // Kinds are compared by id, not by likeness: "tryckkarl" and "tryckkarl_besiktning" are
    // different kinds. A record without a kind takes the chosen category, but nothing chosen fits
    // no record.
    const struct {
        const char* what;
        std::optional<QString> recordCategory;
        std::optional<CommitCategoryInfo> chosen;
        bool fits;
    } cases[] = {
        {"same kind", "radon", builtIn("radon"), true},
        {"record without a kind", std::nullopt, builtIn("radon"), true},
        {"another kind", "legionella", builtIn("radon"), false},
        {"a category whose title names another kind", "tryckkarl", builtIn("tryckkarl_besiktning"), false},
        {"a quick command by its title", "legionella", quickCommand, true},
        {"a quick command of another kind", "radon", quickCommand, false},
        {"nothing chosen", "radon", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EditablePreviewRecord record;
        record.categoryId = c.recordCategory;
        EXPECT_EQ(categoryForRecord(record, c.chosen).has_value(), c.fits) << c.what;
    }
    // A built-in category answers with its own id even where its title resembles another kind; a
    // quick command answers with the kind found in its title.
    EXPECT_EQ(importCategoryIdOf(builtIn("tryckkarl_besiktning")), "tryckkarl_besiktning");
    EXPECT_EQ(importCategoryIdOf(quickCommand), "legionella");
}

TEST(ImportTextsTest, ComplianceEntryKeys) {
    EditablePreviewRecord record;
    record.name = "Eken  4";
    record.inspectionDate = "2024-01-10";
    // Without a fingerprint the key is put together from the record's own texts, lower-cased and
    // with runs of blanks made one. Parts that are missing leave their separators in place.
    EXPECT_EQ(importScopeKey(record), "eken 4||2024-01-10");
    record.fingerprint = " FP-1 ";
    // A fingerprint replaces the whole combination, so name and date no longer influence the key.
    EXPECT_EQ(importScopeKey(record), "fp-1");
    // Records with nothing filled in all share this key.
    EXPECT_EQ(importScopeKey(EditablePreviewRecord{}), "||");

    // Case and spacing are levelled in each part, so the same document written slightly
    // differently meets the same entry.
    EXPECT_EQ(docImportComplianceUniqueKey(" OVK ", "OVK   Protokoll", std::nullopt),
              "doc_import:ovk:ovk protokoll");
    // A blank title is replaced by "dokument", which keeps the part from being empty, and the
    // scope is added as a last part when there is one.
    EXPECT_EQ(docImportComplianceUniqueKey("ovk", " ", QStringLiteral(" fp-1 ")),
              "doc_import:ovk:dokument:fp-1");

    const Json byKey = parseJson(QByteArray(R"({"uniqueKey": " doc_import:ovk:ovk "})"));
    const Json byTitle = parseJson(
        QByteArray(R"j({"dataSource": "doc_import", "categoryId": "OVK", "title": " ovk (ventilation)"})j"));
    const Json manual = parseJson(
        QByteArray(R"j({"dataSource": "manual", "categoryId": "ovk", "title": "OVK (Ventilation)"})j"));
    // The stored key is enough by itself, whatever the title. Without a matching key, an entry
    // from a document import is recognised by category and title. An entry kept by hand is not,
    // even with both equal.
    EXPECT_TRUE(matchesDocImportComplianceEntry("ovk", byKey, "x", "doc_import:ovk:ovk"));
    EXPECT_TRUE(matchesDocImportComplianceEntry("ovk", byTitle, "OVK (Ventilation)", "doc_import:ovk:annan"));
    EXPECT_FALSE(matchesDocImportComplianceEntry("ovk", manual, "OVK (Ventilation)", "doc_import:ovk:ovk"));

    // An unreadable date does not end the search; the work order's completion date is used next.
    // Null alone gives no date.
    EXPECT_EQ(existingComplianceEntryDate(parseJson(QByteArray(
                  R"({"lastPerformed": "bad", "taskWorkOrderCompletedAt": "2023-05-01T00:00:00.000"})"))),
              Timestamp::local(2023, 5, 1));
    EXPECT_EQ(existingComplianceEntryDate(parseJson(QByteArray(R"({"lastPerformed": null})"))), std::nullopt);
}

TEST(ImportTextsTest, SummaryOfAConfirmedImport) {
    // Counts of zero are left out, and nouns and participles follow the number: one
    // "regelcenter-post uppdaterad", two "poster misslyckades". The phrases are joined by commas,
    // "från dokumentet" is said once, and records left behind get a sentence of their own.
    // Designated initialisers have to keep the order in which ImportCounts declares its fields.
    const struct {
        ImportCounts counts;
        const char* text;
    } cases[] = {
        {{.entries = 1}, "1 commit skapad från dokumentet."},
        {{.entries = 3, .created = 2, .left = 1},
         "3 zevivov skapade, 2 regelcenter-poster skapade från dokumentet. 1 post kvar (kräver fastighet)."},
        {{.entries = 2, .updated = 1, .skipped = 1, .left = 2},
         "2 zevivov skapade, 1 regelcenter-post uppdaterad, 1 regelcenter-post hoppades över från "
         "dokumentet. "
         "2 poster kvar (kräver fastighet)."},
        {{.entries = 2, .skipped = 2, .failed = 1},
         "2 zevivov skapade, 2 regelcenter-poster hoppades över, 1 regelcenter-post misslyckades från "
         "dokumentet."},
        {{.entries = 4, .failed = 2},
         "4 zevivov skapade, 2 regelcenter-poster misslyckades från dokumentet."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importSummary(c.counts), QString::fromUtf8(c.text));
}

TEST(ImportTextsTest, ReviewBannerAndSummaryLine) {
    using enum MatchConfidence;
    const QList<EditablePreviewRecord> allGreen{graded(Perfect), graded(Perfect)};
    // The partial record lacks both date and category, so it changes the counts of imported,
    // categorised and dated records differently from the others.
    const QList<EditablePreviewRecord> mixed{graded(Perfect), graded(Partial, "", std::nullopt),
                                             graded(None)};
    EXPECT_EQ(worstMatchStatus(allGreen), Perfect);
    EXPECT_EQ(worstMatchStatus({graded(Perfect), graded(Partial)}), Partial);
    // The worst grade decides for the whole list, and None is worse than Partial.
    EXPECT_EQ(worstMatchStatus(mixed), None);
    EXPECT_EQ(reviewTitle(1), "Granska data innan import (1 post)");
    EXPECT_EQ(reviewTitle(3), "Granska data innan import (3 poster)");

    // Traced for the mixed list: by default only the perfect record goes in and two are skipped.
    // With partial matches it is two and one, but still one with a category, since the partial
    // record has none. With onlyWithDate the partial record, which has no date, falls out again,
    // giving one and two. The Disabled mode leaves out the category phrase.
    const struct {
        QList<EditablePreviewRecord> records;
        ImportSelection selection;
        DocComplianceImportMode mode;
        const char* line;
    } cases[] = {
        {{graded(Perfect)},
         {},
         DocComplianceImportMode::CreateAlongsideCommit,
         "1 poster importeras, 1 med Zezavovazar-kategori"},
        // An uncertain pairing is left out until the user asks for it.
        {mixed,
         {},
         DocComplianceImportMode::CreateAlongsideCommit,
         "1 poster importeras, 1 med Zezavovazar-kategori, 2 hoppas över (röda ligger kvar)"},
        {mixed,
         {.includePartialMatches = true},
         DocComplianceImportMode::CreateAlongsideCommit,
         "2 poster importeras, 1 med Zezavovazar-kategori, 1 hoppas över (röda ligger kvar)"},
        {mixed,
         {.includePartialMatches = false},
         DocComplianceImportMode::Disabled,
         "1 poster importeras, 2 hoppas över (röda ligger kvar)"},
        {mixed,
         {.includePartialMatches = true, .onlyWithDate = true},
         DocComplianceImportMode::RegelcenterOnlyUpsertNewer,
         "1 poster importeras, 1 med Zezavovazar-kategori, Zezavovazar uppdateras bara om importen är nyare, "
         "2 hoppas över (inkl. poster utan datum)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reviewSummaryLine(c.records, c.selection, c.mode), QString::fromUtf8(c.line));
}

TEST(ImportTextsTest, FileSizes) {
    // Units step at 1024, and below that the plain byte count is shown without decimals: 1023
    // stays "1023 B", while 1536 / 1024 gives "1.5 kB".
    const std::pair<qint64, const char*> cases[] = {{0, "0 B"},          {1023, "1023 B"},
                                                    {1024, "1.0 kB"},    {1536, "1.5 kB"},
                                                    {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatFileSize(bytes), text);
}

} // namespace
} // namespace vemlok::document_import
