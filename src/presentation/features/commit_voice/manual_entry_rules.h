#pragma once

#include "shared/services/commit/attachment_section.h"
#include "shared/services/commit/commit_categories.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/property/property_models.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok {

class AuthUserRecord;

// The calendar days from the last-done to the next-due date when both are set and that is 1 or
// more; a change to or from summer time in between does not change the count.
std::optional<int> selectedIntervalDays(const std::optional<QDate>& lastDone,
                                        const std::optional<QDate>& nextDue);

// A JSON value as trimmed text; none when absent, null or blank.
std::optional<QString> stringOrNull(const nlohmann::ordered_json* value);
// The object number of a record: "marketObjectId", else "marketObjectNumber", else the first alias.
std::optional<QString> recordUnitValue(const PropertyWebsiteRecord& record);
// The first record with exactly this fingerprint; none for an empty text.
std::optional<PropertyWebsiteRecord> findRecordByFingerprint(const QList<PropertyWebsiteRecord>& records,
                                                             const QString& fingerprint);
// The display name when not empty, else the e-mail.
QString userDisplayName(const AuthUserRecord& user);

// The first sentence or line of the note, at most 60 characters ("…" after 57), else "Observation".
QString deriveComplianceTitle(const QString& note);
// "manual", then "category:<id>" and the category's own tags.
QStringList composeCommitTags(const std::optional<CommitCategory>& category);
// The text of the entry: the note as typed (a header line in it stays text) and the uploaded files.
QString manualEntryText(const QString& note, const QList<AttachmentSectionItem>& attachments);
bool isMiljobyggnadCategory(const CommitCategory& category);

// What the form shows and allows for the selected category and the switch.
struct ManualEntryFlags final {
    bool repeatable = true;
    bool requiresRegelcenter = false;
    bool optionalRegelcenter = true;
    bool locked = false;
    bool showExtraProperties = true;
    bool showAssignee = false;
    // The check box "Uppdatera befintlig post i Zezavovazar".
    bool showUpdateExisting = false;
    // The switch is on whatever the user chose unless the Zezavovazar is optional.
    bool switchChecked = false;
    QString switchTitle;
    QString switchSubtitle;
};
ManualEntryFlags manualEntryFlags(const std::optional<CommitCategory>& category,
                                  const std::optional<QString>& lockedPropertyId, bool regelcenterSwitch);

// Points offered for a scored criterion (1..maxPoints), empty unless maxPoints is 2 or more.
QList<int> pointLevels(const CommitCategory& category);
// The drop-down's value: the chosen points, else the category's, else 1.
int shownPoints(const CommitCategory& category, const std::optional<int>& selectedPoints);
// "Kriteriet kan ge 1–N poäng. Välj vilken nivå som är uppfylld."
QString pointsHelpText(int maxPoints);

// "Standardpåminnelse: var N dag." when both dates give an interval.
std::optional<QString> formIntervalLine(const std::optional<QDate>& lastDone,
                                        const std::optional<QDate>& nextDue);

// The lines of a category's details card after its title.
QString detailScopeLine(const CommitCategory& category);
QString detailReminderLine(const CommitCategory& category);
QString detailWarningLine(const CommitCategory& category);

// The category selector's filter: the query trimmed and lower-cased, matched against the title,
// action type and tags.
bool categoryMatchesQuery(const CommitCategory& category, const QString& searchText);
// A group as the selector shows it: its categories in order that match, none when none does.
struct CategorySection final {
    CategoryGroup group;
    QList<CommitCategory> categories;
};
QList<CategorySection> visibleCategorySections(const QList<CommitCategory>& categories,
                                               const QList<CategoryGroup>& groups, const QString& searchText);

} // namespace vemlok
