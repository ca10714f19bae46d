#pragma once

#include "shared/services/commit/commit_categories.h"
#include "shared/services/property/property_models.h"
#include "shared/services/quick_commands/quick_command_record.h"

#include <QList>
#include <QString>

#include <optional>

namespace vemlok::document_import {

enum class PickerSortMode { Name, Address };

// The properties whose name, street, city and aliases (joined with blanks) hold the trimmed query
// in any case, sorted by the lower-cased name or street in UTF-16 order.
QList<PropertyWebsiteRecord> pickerProperties(const QList<PropertyWebsiteRecord>& properties,
                                              const QString& query, PickerSortMode mode);

// A company quick command as the category an import is filed under; none when it is hidden or
// has no title.
std::optional<CommitCategoryInfo> quickCommandCategory(const QuickCommandRecord& command);

// The built-in categories whose titles hold the query, by group; groups left empty are dropped.
QList<std::pair<QString, QList<CommitCategoryInfo>>> builtInChoices(const QString& query);
bool titleMatches(const QString& title, const QString& query);

} // namespace vemlok::document_import
