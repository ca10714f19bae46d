#pragma once

#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace vemlok {
template <typename T>
class Task;
} // namespace vemlok

namespace vemlok::document_import {

// "Ta bort alla regler?" as a plain dialog of the toolkit; true only for "Ta bort alla".
Task<bool> confirmDeleteAllRules(const QWidget* context, qsizetype count);

// The property picker, a plain dialog of the toolkit: the properties with a search and two sort
// orders; the chosen property, or none when it was closed otherwise.
Task<std::optional<PropertyWebsiteRecord>> pickProperty(const QWidget* context,
                                                        QList<PropertyWebsiteRecord> properties,
                                                        std::optional<QString> currentPropertyId,
                                                        QString recordLabel);

// Edits one text of a record: the new text trimmed, or none when cancelled.
Task<std::optional<QString>> editRecordText(const QWidget* context, QString label, QString value);

} // namespace vemlok::document_import
