#pragma once

#include "core/time/timestamp.h"
#include "shared/services/commit/commit_categories.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok::document_import {

struct EditablePreviewRecord;
enum class MatchConfidence;

// How a confirmed import treats the compliance entries of its records.
enum class DocComplianceImportMode { CreateAlongsideCommit, Disabled, RegelcenterOnlyUpsertNewer };

// Which records of the review a confirmation imports.
struct ImportSelection final {
    // Off at first: an uncertain (street-only) pairing is imported only when the user asks for it.
    bool includePartialMatches = false;
    bool onlyWithDate = false;
};

bool recordHasImportDate(const EditablePreviewRecord& record);
// Paired for certain, or uncertainly while uncertain pairings are included; dated when asked.
bool matchesDocImportSelection(const EditablePreviewRecord& record, const ImportSelection& selection);
// The status the review's banner shows: none when any record has no match, else partial when any
// is uncertain, else perfect.
MatchConfidence worstMatchStatus(const QList<EditablePreviewRecord>& records);
// "Granska data innan import (2 poster)".
QString reviewTitle(qsizetype recordCount);
// What a confirmation with these settings would import.
QString reviewSummaryLine(const QList<EditablePreviewRecord>& records, const ImportSelection& selection,
                          DocComplianceImportMode mode);

// The text of a record's journal entry: its non-empty parts joined with " • ".
QString composeDocTranscript(const EditablePreviewRecord& record);
// The transcript as the import writes it: on one line, at most 5000 characters, and whatever the
// document says never read as the entry's attachments.
QString docImportTranscript(const EditablePreviewRecord& record);
// What an inspection's result says of the inspection.
enum class InspectionVerdict {
    // It says passed and nothing in it takes that back: "Godkänd", "OK", "Inga anmärkningar".
    Passed,
    // It says not passed, or forbids use: "Ej godkänd", "Godkänd: Nej", "Ombesiktning krävs",
    // "Användningsförbud".
    Failed,
    // It says something else, which is no pass: a measured value, a word not understood.
    Unclear,
    // The document gives no result.
    NotStated,
};
InspectionVerdict readInspectionResult(const QString& result);
// An ISO-8601 date or date-time, "2024-05" (the first of the month) or "2024" (1 January).
std::optional<Timestamp> parseFlexibleDate(const QString& text);
// The first number in the text, a decimal comma read as a point, thousands grouped with a blank
// (also a non-breaking, thin or narrow one) or with points before a decimal comma read whole, a
// typographic minus or an en dash as a minus: "2 450,5 m²" and "2.450,5" are 2450.5, "−5,5" and
// "–5,5" are -5.5. None for a number too long to be finite.
std::optional<double> parseLeadingNumber(const QString& text);
// White space collapsed and trimmed, cut to `limit` characters and trimmed again at the end.
QString collapsedAndCut(const QString& text, qsizetype limit);

// What tells one document's compliance entries apart, when separate entries are wanted.
std::optional<QString> importScopeKey(const EditablePreviewRecord& record);
QString docImportComplianceUniqueKey(const QString& categoryId, const QString& documentType,
                                     const std::optional<QString>& scopeKey);
// Whether an existing compliance entry is the one an import of this category and title replaces.
bool matchesDocImportComplianceEntry(const QString& categoryId, const nlohmann::ordered_json& entry,
                                     const QString& title, const QString& uniqueKey);
// When an existing entry was last performed, as far as it says.
std::optional<Timestamp> existingComplianceEntryDate(const nlohmann::ordered_json& entry);

// The compliance category a chosen import category stands for: its own id when a record can carry
// it, else the one its title names.
std::optional<QString> importCategoryIdOf(const CommitCategoryInfo& category);
// The chosen import category when it fits the record: the record has no category of its own, or the
// same one. A record of another kind is imported with its own title, action, interval and rules.
std::optional<CommitCategoryInfo> categoryForRecord(const EditablePreviewRecord& record,
                                                    const std::optional<CommitCategoryInfo>& chosen);

// The default interval in days of a category a record can carry.
std::optional<int> importCategoryDefaultInterval(const QString& categoryId);

// What a confirmed import made, counted for its summary.
struct ImportCounts final {
    int entries = 0;
    // Records whose journal entry an earlier import of the same document had made.
    int alreadyJournaled = 0;
    int created = 0;
    int updated = 0;
    int skipped = 0;
    int failed = 0;
    int left = 0;
};
QString importSummary(const ImportCounts& counts);

// "1023 B", "1.0 kB", "1.5 MB".
QString formatFileSize(qint64 bytes);

} // namespace vemlok::document_import
