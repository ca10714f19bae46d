/*
 * Holds the text rules of the document import: it reads dates, numbers and inspection results out
 * of free text, builds the transcript and the keys that identify an import, and words the
 * summaries shown to the user. The functions keep no state beyond constant patterns and tables, so
 * they can be called in any order. Identity runs through importScopeKey, whose result goes into
 * docImportComplianceUniqueKey, whose key matchesDocImportComplianceEntry compares with an
 * existing entry. Selection works alike for counting and filtering, since reviewSummaryLine asks
 * matchesDocImportSelection about each record.
 */
#include "presentation/features/admin/users/document_import/import_texts.h"

#include "core/json/json_reader.h"
#include "presentation/features/admin/compliance_category_labels.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "shared/services/commit/attachment_section.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace vemlok::document_import {
namespace {

// The default intervals in days of the categories a document type can give; the others have none.
const std::array<std::pair<const char*, int>, 15> defaultIntervals{{
    {"ovk", 1095},
    {"elanlaggning", 1095},
    {"elanlaggning_besiktning", 1095},
    {"brand_tekniskt", 730},
    {"brand_larm_besiktning", 365},
    {"brand_sprinkler_besiktning", 365},
    {"brand_sotning", 1095},
    {"hissar_motordrivna", 730},
    {"energideklaration", 3650},
    {"radon", 3650},
    {"legionella", 365},
    {"kyla_fgaser", 365},
    {"cisterner", 2190},
    {"tryckkarl", 730},
    {"tryckkarl_besiktning", 730},
}};

// Compiled once and shared. With Unicode properties \s also covers non-breaking blanks, which
// scanned or exported documents often contain.
const QRegularExpression& whiteSpaceRun() {
    static const QRegularExpression pattern(QStringLiteral("\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Taken by value because replace() edits in place. Trimming comes last and removes the single
// blank a leading or trailing run was reduced to.
QString collapsed(QString text) {
    return text.replace(whiteSpaceRun(), QStringLiteral(" ")).trimmed();
}

// Missing and null both read as empty. A value that is not a string is compared by its JSON text,
// so the number 12 reads as "12".
QString trimmedText(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || found->is_null())
        return QString();
    return (found->is_string() ? asString(*found) : QString::fromUtf8(dumpJson(*found))).trimmed();
}

// One is singular and all else plural, zero included: "1 post", "0 poster".
QString countPart(int count, const char* one, const char* many) {
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

// Empty fields leave no trace: empty address parts are dropped before joining, so no stray commas
// appear, and labelled() gives an empty text instead of a bare label. A record with name "Eken",
// type "OVK" and city "Lund" gives "Eken • OVK • Adress: Lund".
QString composeDocTranscript(const EditablePreviewRecord& record) {
    QStringList address;
    for (const QString& part : {record.street, record.postalCode, record.city}) {
        if (!part.isEmpty())
            address += part;
    }
    const auto labelled = [](const char* label, const QString& value) {
        return value.isEmpty() ? QString() : QString::fromUtf8(label) + value;
    };
    QStringList parts{record.name,
                      record.documentType,
                      labelled("Resultat: ", record.inspectionResult),
                      labelled("Datum: ", record.inspectionDate),
                      labelled("Giltig t.o.m.: ", record.validUntil),
                      labelled("Intervall: ", record.interval),
                      labelled("Inspektör: ", record.inspector),
                      labelled("Adress: ", address.join(QStringLiteral(", ")))};
    // A null QString equals an empty one, so this removes both kinds.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" • "));
}

QString docImportTranscript(const EditablePreviewRecord& record) {
    // The guard runs last, on the text as it stands after the cut; the limit of 5000 UTF-16 units
    // applies before it.
    return guardTypedSectionHeaders(collapsedAndCut(composeDocTranscript(record), 5000));
}

// Tries the text as written first, then completes a partial date with the first day or month.
// Where the plain parse fails, "2024-3" is read as "2024-03-01" and "2024" as "2024-01-01".
std::optional<Timestamp> parseFlexibleDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto parsed = Timestamp::parse(trimmed))
        return parsed;
    static const QRegularExpression yearAndMonth(QStringLiteral("^([0-9]{4})-([0-9]{1,2})$"));
    if (const auto match = yearAndMonth.match(trimmed); match.hasMatch())
        return Timestamp::parse(match.captured(1) + QLatin1Char('-') +
                                match.captured(2).rightJustified(2, '0') + QStringLiteral("-01"));
    static const QRegularExpression year(QStringLiteral("^([0-9]{4})$"));
    if (const auto match = year.match(trimmed); match.hasMatch())
        return Timestamp::parse(match.captured(1) + QStringLiteral("-01-01"));
    return std::nullopt;
}

// Works in three steps whose order matters. Phrases such as "utan anmärkning" are first rewritten
// to "godkänd", since their "utan" would otherwise count as a failure. Then a word of failure wins
// over a word of approval, and only then is approval looked for. "Inga brister" is Passed,
// "Godkänd men ombesiktning krävs" is Failed, and "Utförd" is Unclear.
InspectionVerdict readInspectionResult(const QString& result) {
    // Unicode properties make å, ä and ö count as letters, so that \b does not see a word boundary
    // beside them.
    constexpr auto options =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    // Phrases that say passed with a word that elsewhere takes a pass back.
    static const QRegularExpression clean(
        QStringLiteral("\\b(?:(?:utan|inga)\\s+(?:anmärkning(?:ar)?|brister|avvikelser|fel)"
                       "|ingen\\s+(?:anmärkning|avvikelse|åtgärd)(?:\\s+krävs)?)\\b"),
        options);
    // The stems have no closing boundary, so "underkän" covers both "underkänd" and "underkänt",
    // and "brist" covers "brister". The short words need boundaries on both sides.
    static const QRegularExpression notPassed(
        QStringLiteral("\\b(?:ej|inte|icke|ingen|inget|inga|nej|utan|saknas)\\b"
                       "|\\b(?:underkän|ombesikt|omkontroll|brist)|krävs\\b|f[öo]rbud"),
        options);
    // "godk" may be the start of a longer word or an abbreviation, while "ok" has to stand alone.
    static const QRegularExpression passed(QStringLiteral("\\bgodk|\\bok\\b"), options);
    const QString read = QString(result).replace(clean, QStringLiteral(" godkänd ")).trimmed();
    if (read.isEmpty())
        return InspectionVerdict::NotStated;
    // Must come before the test for approval: "ej godkänd" and "godkänd med brister" contain both
    // kinds of word and count as failed.
    if (notPassed.match(read).hasMatch())
        return InspectionVerdict::Failed;
    return passed.match(read).hasMatch() ? InspectionVerdict::Passed : InspectionVerdict::Unclear;
}

std::optional<double> parseLeadingNumber(const QString& text) {
    // Swedish documents group thousands with a blank, often a non-breaking or thin one ("2 450,5"),
    // or with points before a decimal comma ("2.450,5"); a minus may be the typographic one or an en
    // dash.
    static const QRegularExpression number(
        QStringLiteral("[-\\x{2212}\\x{2013}]?(?:[0-9]{1,3}(?:\\.[0-9]{3})+,[0-9]+"
                       "|[0-9]{1,3}(?:\\.[0-9]{3}){2,}(?![0-9])"
                       "|[0-9]{1,3}(?:[ \\x{00A0}\\x{2009}\\x{202F}][0-9]{3}(?![0-9]))+(?:[,.][0-9]+)?"
                       "|[0-9]+(?:[,.][0-9]+)?)"));
    static const QRegularExpression groupSeparator(QStringLiteral("[ \\x{00A0}\\x{2009}\\x{202F}]"));
    // Takes the first number anywhere in the text. The grouped forms stand before the plain one in
    // the pattern, as the first alternative that fits wins: "2.450,5" would otherwise stop at
    // "2.450". For "ca 2 450,5 kWh" the match is "2 450,5" and the result 2450.5.
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Each alternative needs a digit, so the match is not empty and front() is valid below.
    QString written = match.captured(0).remove(groupSeparator);
    if (written.front() == QChar(0x2212) || written.front() == QChar(0x2013))
        written.front() = QLatin1Char('-');
    // Points are groups when a comma follows them or when there are several.
    if (written.contains(QLatin1Char(',')) || written.count(QLatin1Char('.')) > 1)
        written.remove(QLatin1Char('.'));
    bool ok = false;
    const double value = written.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Too many digits for a number: no value rather than an infinite one.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The limit counts UTF-16 units. A cut can end just after a blank, which is then removed: "ab cd"
// cut to 3 gives "ab".
QString collapsedAndCut(const QString& text, qsizetype limit) {
    QString cut = collapsed(text).left(limit);
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut;
}

// Prefers the fingerprint and otherwise joins name, street and date, as in "eken|storgatan
// 1|2024-03-01". Lower-casing and collapsing give the same key to records that differ only in case
// or runs of blanks.
std::optional<QString> importScopeKey(const EditablePreviewRecord& record) {
    const QString fingerprint = record.fingerprint.trimmed().toLower();
    if (!fingerprint.isEmpty())
        return fingerprint;
    const QString joined = collapsed(
        QStringList{record.name, record.street, record.inspectionDate}.join(QLatin1Char('|')).toLower());
    return joined.isEmpty() ? std::nullopt : std::optional(joined);
}

// Category "ovk", type "OVK  Protokoll" and scope "abc" give "doc_import:ovk:ovk protokoll:abc".
// Without a scope the key ends after the type, so records of the same category and type then share
// it. Changing this format would stop keys saved earlier from matching.
QString docImportComplianceUniqueKey(const QString& categoryId, const QString& documentType,
                                     const std::optional<QString>& scopeKey) {
    QString type = collapsed(documentType.toLower());
    if (type.isEmpty())
        type = QStringLiteral("dokument");
    QString key = QStringLiteral("doc_import:") + categoryId.trimmed().toLower() + QLatin1Char(':') + type;
    if (scopeKey && !scopeKey->trimmed().isEmpty())
        key += QLatin1Char(':') + scopeKey->trimmed();
    return key;
}

// An entry matches by its key, or failing that by being a document import with the same category
// and title. The second way also finds an entry whose key differs, for example because the scope
// changed. An empty key in the entry does not count as equal.
bool matchesDocImportComplianceEntry(const QString& categoryId, const Json& entry, const QString& title,
                                     const QString& uniqueKey) {
    const QString entryKey = trimmedText(entry, "uniqueKey");
    if (!entryKey.isEmpty() && entryKey == uniqueKey)
        return true;
    return trimmedText(entry, "dataSource") == QLatin1String("doc_import") &&
           trimmedText(entry, "categoryId").toLower() == categoryId.trimmed().toLower() &&
           trimmedText(entry, "title").toLower() == title.trimmed().toLower();
}

// The first date that parses wins, so a missing, non-text or unreadable "lastPerformed" falls
// through to the completion time of the work order.
std::optional<Timestamp> existingComplianceEntryDate(const Json& entry) {
    for (const char* key : {"lastPerformed", "taskWorkOrderCompletedAt"}) {
        const auto found = entry.find(key);
        if (found != entry.end() && found->is_string()) {
            if (auto date = Timestamp::parse(asString(*found).trimmed()))
                return date;
        }
    }
    return std::nullopt;
}

// A compliance category stands for itself; another one, such as a quick command, is mapped through
// its title as if that were a document type, which may give none.
std::optional<QString> importCategoryIdOf(const CommitCategoryInfo& category) {
    if (complianceCategoryIds().contains(category.id))
        return category.id;
    return EditablePreviewRecord::inferCategoryId(category.title);
}

std::optional<CommitCategoryInfo> categoryForRecord(const EditablePreviewRecord& record,
                                                    const std::optional<CommitCategoryInfo>& chosen) {
    // A record without a category accepts the chosen one. A record that has a category needs the
    // same one, so a choice that maps to none does not fit it.
    if (!chosen || (record.categoryId && record.categoryId != importCategoryIdOf(*chosen)))
        return std::nullopt;
    return chosen;
}

// The id is compared exactly, case included: "radon" gives 3650. None means there is no default,
// which differs from an interval of 0.
std::optional<int> importCategoryDefaultInterval(const QString& categoryId) {
    for (const auto& [id, days] : defaultIntervals) {
        if (categoryId == QLatin1String(id))
            return days;
    }
    return std::nullopt;
}

// Counts of zero are left out. Two created entries and one record left give "2 regelcenter-poster
// skapade från dokumentet. 1 post kvar (kräver fastighet)."
QString importSummary(const ImportCounts& counts) {
    QStringList parts;
    if (counts.entries > 0)
        parts += countPart(counts.entries, "commit skapad", "zevivov skapade");
    if (counts.alreadyJournaled > 0)
        parts += countPart(counts.alreadyJournaled, "post fanns redan i journalen",
                           "poster fanns redan i journalen");
    if (counts.created > 0)
        parts += countPart(counts.created, "regelcenter-post skapad", "regelcenter-poster skapade");
    if (counts.updated > 0)
        parts += countPart(counts.updated, "regelcenter-post uppdaterad", "regelcenter-poster uppdaterade");
    if (counts.skipped > 0)
        parts +=
            countPart(counts.skipped, "regelcenter-post hoppades över", "regelcenter-poster hoppades över");
    if (counts.failed > 0)
        parts += countPart(counts.failed, "regelcenter-post misslyckades", "regelcenter-poster misslyckades");
    QString summary = parts.join(QStringLiteral(", ")) + QStringLiteral(" från dokumentet");
    if (counts.left > 0)
        summary += QStringLiteral(". ") + countPart(counts.left, "post", "poster") +
                   QStringLiteral(" kvar (kräver fastighet)");
    return summary + QLatin1Char('.');
}

// Asks whether a date was written, not whether it can be read; text that parseFlexibleDate rejects
// counts as a date here.
bool recordHasImportDate(const EditablePreviewRecord& record) {
    return !record.inspectionDate.trimmed().isEmpty();
}

bool matchesDocImportSelection(const EditablePreviewRecord& record, const ImportSelection& selection) {
    // A perfect match is always taken, a partial one when the selection includes them, and a
    // record without a match never. The date condition can only narrow this further.
    const bool paired =
        record.matchConfidence == MatchConfidence::Perfect ||
        (record.matchConfidence == MatchConfidence::Partial && selection.includePartialMatches);
    return paired && (!selection.onlyWithDate || recordHasImportDate(record));
}

// One record without a match settles the result, so the loop stops there. An empty list gives
// Perfect.
MatchConfidence worstMatchStatus(const QList<EditablePreviewRecord>& records) {
    MatchConfidence worst = MatchConfidence::Perfect;
    for (const EditablePreviewRecord& record : records) {
        if (record.matchConfidence == MatchConfidence::None)
            return MatchConfidence::None;
        if (record.matchConfidence == MatchConfidence::Partial)
            worst = MatchConfidence::Partial;
    }
    return worst;
}

QString reviewTitle(qsizetype recordCount) {
    return QStringLiteral("Granska data innan import (%1 %2)")
        .arg(recordCount)
        .arg(recordCount == 1 ? QStringLiteral("post") : QStringLiteral("poster"));
}

// With five records, three of them selected and two of those with a category, the line reads "3
// poster importeras, 2 med Zezavovazar-kategori, 2 hoppas över (röda ligger kvar)" when the date
// is not required. In the upsert mode the note about newer imports stands before the skipped
// count.
QString reviewSummaryLine(const QList<EditablePreviewRecord>& records, const ImportSelection& selection,
                          DocComplianceImportMode mode) {
    qsizetype selected = 0;
    qsizetype withCategory = 0;
    for (const EditablePreviewRecord& record : records) {
        if (matchesDocImportSelection(record, selection)) {
            ++selected;
            // Counted among the selected records only, so this number cannot exceed the one before
            // it in the line.
            withCategory += record.categoryId ? 1 : 0;
        }
    }
    QString line = QString::number(selected) + QStringLiteral(" poster importeras");
    if (mode != DocComplianceImportMode::Disabled)
        line += QStringLiteral(", %1 med Zezavovazar-kategori").arg(withCategory);
    if (mode == DocComplianceImportMode::RegelcenterOnlyUpsertNewer)
        line += QStringLiteral(", Zezavovazar uppdateras bara om importen är nyare");
    if (selected < records.size()) {
        line += QStringLiteral(", %1 hoppas över").arg(records.size() - selected);
        line += selection.onlyWithDate ? QStringLiteral(" (inkl. poster utan datum)")
                                       : QStringLiteral(" (röda ligger kvar)");
    }
    return line;
}

// Units step by 1024 and end at MB: 1023 gives "1023 B", 1536 gives "1.5 kB", and 2 GiB gives
// "2048.0 MB". The decimal sign is a point whatever the locale.
QString formatFileSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" kB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

} // namespace vemlok::document_import
