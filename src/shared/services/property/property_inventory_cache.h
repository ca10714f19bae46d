#pragma once

#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

class PreferenceStore;
template <typename T>
class Task;

// One company's cached records, as read.
struct CachedInventory {
    QList<PropertyWebsiteRecord> records;
    // The stored text when it was not a JSON list at all: it is kept aside before it is replaced.
    std::optional<QString> unreadableText;
};

// The per-company lists of property records in the preference store, under
// "vq_property_inventory_<companyId>" as the JSON text of a list of record objects.
class PropertyInventoryCache final {
public:
    explicit PropertyInventoryCache(std::shared_ptr<PreferenceStore> preferences);

    static QString storageKey(const QString& companyId);
    // Where an unreadable list is kept before it is replaced.
    static QString unreadableKey(const QString& companyId);

    // The company's records; a text over 800,000 characters is decoded on a worker thread. Elements
    // that are not objects or cannot be read as records are skipped one by one; a missing, empty or
    // unreadable text gives no records.
    Task<CachedInventory> read(QString companyId) const;
    // Replaces the company's list. The unreadable text that read() found before is first stored
    // under unreadableKey and logged, so that the write never loses it.
    Task<void> write(QString companyId, QList<PropertyWebsiteRecord> records,
                     std::optional<QString> replacedUnreadableText);
    Task<void> remove(QString companyId);

private:
    std::shared_ptr<PreferenceStore> m_preferences;
};

} // namespace vemlok
