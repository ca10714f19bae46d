#pragma once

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

} // namespace vemlok
