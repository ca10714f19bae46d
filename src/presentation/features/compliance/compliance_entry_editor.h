#pragma once

#include "presentation/features/compliance/compliance_entry.h"

#include <QString>

#include <optional>

namespace vemlok {

struct ComplianceActionEnv;
template <typename T>
class Task;

// The texts and choices of the editor's form when "Spara" is pressed.
struct EntryEditorFields {
    QString title;
    QString regulation;
    QString lastPerformed;
    QString nextDue;
    QString sourceUrl;
    QString notes;
    QString warningDays;
    QString cycleDays;
    std::optional<QString> linkedCommitId;
    std::optional<Timestamp> linkedCommitAt;
    std::optional<QString> assigneeId;
    std::optional<QString> assigneeName;
};

// A date field's text: an ISO-8601 date or date-time, else "yyyy-MM-dd"; none for anything else.
std::optional<Timestamp> parseEditorDate(const QString& text);
// The entry the form saves: a new one gets "entry_" and the epoch milliseconds as its id.
ComplianceEntry buildEditedEntry(const std::optional<ComplianceEntry>& existing,
                                 const EntryEditorFields& fields, qint64 epochMilliseconds);
// The default assignee a work order for the entry would get, from the rules of the company-wide
// record of the record's own company: "<name> (standard för kontrolltypen)" or "(standard för
// fastigheten)"; none without a rule.
std::optional<QString> defaultAssigneeHint(const std::optional<PropertyWebsiteRecord>& companyWideRecord,
                                           const std::optional<QString>& categoryId,
                                           const QString& fingerprint);

// Adds an entry to the record, or changes or deletes `existing`, through the form in a bottom sheet.
// A change saves only the values the user changed, onto the latest stored copy; where someone else
// changed the same values since the form opened, the user chooses whose values stay. A save that
// is not taken brings the form back with the input.
Task<void> openEntryEditor(ComplianceActionEnv env, PropertyWebsiteRecord record,
                           std::optional<ComplianceEntry> existing);

} // namespace vemlok
