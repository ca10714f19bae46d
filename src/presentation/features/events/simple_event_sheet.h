#pragma once

#include "core/time/timestamp.h"
#include "presentation/widgets/date_picker_options.h"

#include <QString>

#include <optional>

class QWidget;

namespace vemlok {

template <typename T>
class Task;
struct Commit;

// Writes a new simple event ("händelse") on the property: a titled, dated note. The stored entry,
// or none when the sheet was closed without saving.
Task<std::optional<Commit>> showCreateSimpleEventSheet(const QWidget* context, const QString& companyId,
                                                       const QString& propertyId,
                                                       const std::optional<QString>& propertyLabel);

// Edits the simple event's title, note and date; it is stored as performed, everything else kept.
// The updated entry, or none when the sheet was closed without saving.
Task<std::optional<Commit>> showEditSimpleEventSheet(const Commit& commit, const QWidget* context);

// Whether the entry is a simple event: its action type is exactly "handelse".
bool isSimpleEventCommit(const Commit& commit);

// The picker of the sheet's date: from 1900-01-01 to 31 December five years after today's year.
DatePickerOptions simpleEventDatePickerOptions(const Timestamp& date, const QDate& today);
// The picked day at the previous date's hour and minute, seconds and smaller parts zero.
Timestamp simpleEventDateOnDay(const Timestamp& previous, const QDate& day);

} // namespace vemlok
