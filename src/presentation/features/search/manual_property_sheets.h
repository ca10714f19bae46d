#pragma once

#include <QList>

#include <optional>

class QWidget;

namespace vemlok {

template <typename T>
class Task;
struct PropertyWebsiteRecord;

// Creates a property by hand; shows "Fastighet skapad." when one was saved.
Task<void> startManualPropertyCreation(const QWidget* context);
// Creates an apartment by hand under one of the given records that are not apartments; shows
// "Lägenhet skapad." when one was saved.
Task<void> startManualApartmentCreation(const QWidget* context, const QList<PropertyWebsiteRecord>& records);
// Edits a record's address and picture: only what the user changed is put onto the latest copy of
// the record. The stored record, or none when the sheet was dismissed; a save the backend did not
// take keeps the sheet open with what was typed.
Task<std::optional<PropertyWebsiteRecord>> startPropertyEdit(const QWidget* context,
                                                             const PropertyWebsiteRecord& record);

} // namespace vemlok
