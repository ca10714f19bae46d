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
    // Differs between two reads exactly when the records may differ (a write between them, or a
    // text stored by another hand).
    quint64 generation = 0;
};

// Whether two records hold the same values, their payloads compared by content: what tells a
// changed record from an unchanged one.
bool sameRecord(const PropertyWebsiteRecord& a, const PropertyWebsiteRecord& b);

// The per-company lists of property records in the preference store, under
// "vq_property_inventory_<companyId>" as the JSON text of a list of record objects.
//
// The records last read or written stay decoded in memory: a read whose stored text is the one
// they came from or went to decodes nothing. Once a company's single record is saved, each
// record's text is kept as well, so that the next saves encode their record alone, and a burst of
// saves joins the list's text only when the store needs it.
class PropertyInventoryCache final {
public:
    explicit PropertyInventoryCache(std::shared_ptr<PreferenceStore> preferences);
    ~PropertyInventoryCache();

    static QString storageKey(const QString& companyId);
    // Where an unreadable list is kept before it is replaced.
    static QString unreadableKey(const QString& companyId);

    // The company's records; a text over 100,000 characters (some 400 records) is decoded on a
    // worker thread. Elements that are not objects or cannot be read as records are skipped one by
    // one; a missing, empty or unreadable text gives no records.
    Task<CachedInventory> read(QString companyId) const;
    // Replaces the company's list. The unreadable text that read() found before is first stored
    // under unreadableKey and logged, so that the write never loses it.
    Task<void> write(QString companyId, QList<PropertyWebsiteRecord> records,
                     std::optional<QString> replacedUnreadableText);
    // Replaces the first record with the record's fingerprint, or adds it at the end. The store
    // holds the new list once the task completes; with waitForDisk, the disk does too, and without
    // it the disk gets it within half a second, together with the saves made meanwhile.
    Task<void> upsert(QString companyId, PropertyWebsiteRecord record, bool waitForDisk);
    Task<void> remove(QString companyId);
    // The generation the next read gives unless the stored text changes meanwhile.
    quint64 generation(const QString& companyId) const;

private:
    class State;

    std::shared_ptr<State> m_state;
};

} // namespace vemlok
