#pragma once

#include "core/time/timestamp.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vemlok {

class AuthUserRecord;
struct PropertyWebsiteRecord;
struct WorkOrder;

// The words every work order screen and dialog uses for statuses, dates and labels.

using UserLookup = QHash<QString, AuthUserRecord>;
using PropertyIndex = QHash<QString, PropertyWebsiteRecord>;

// "done", "completed", "complete" or "klar" in any case; blanks around it make it something else.
bool isCompletionStatus(const std::optional<QString>& status);
// Lower case; a completion status becomes "done".
QString normalizeWorkorderStatus(const QString& status);
// Trimmed and lower-cased, it holds "progress", "pågår", "pagar", "ongoing" or "in_progress".
bool isProgressStatus(const std::optional<QString>& status);
// "Klar", "Håller på" or "Ej klar"; the status is trimmed first.
QString swedishStatusLabel(const WorkOrder& order);

// The entry id of the first compliance tag in the description, trimmed; none without one.
std::optional<QString> extractComplianceEntryId(const std::optional<QString>& description);
// The text without its compliance tags, white space squeezed to single blanks and trimmed.
QString stripComplianceTags(const QString& text);

// "2024-03-05", read in the time's own kind (no zone conversion); the year is not padded.
QString fmtDate(const Timestamp& time);
// The due date, or "–" without one.
QString dueDateLabel(const WorkOrder& order);
// The creation date, or "-" without one (the table's column).
QString createdDateLabel(const WorkOrder& order);
// For sorting: the creation time, or 1970-01-01 00:00 local time without one.
Timestamp createdAtForSort(const WorkOrder& order);

// The assigned user's display name or e-mail, else the stored name, else "Otilldelad".
QString assigneeName(const WorkOrder& order, const UserLookup& users);
QString assigneeSortKey(const WorkOrder& order, const UserLookup& users);
// The property's name, else its street, else the property id.
QString workorderPropertyLabel(const WorkOrder& order, const PropertyIndex& properties);

} // namespace vemlok
