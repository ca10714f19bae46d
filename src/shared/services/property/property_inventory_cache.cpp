#include "shared/services/property/property_inventory_cache.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/prefs/preference_store.h"
#include "shared/services/property/property_image_utils.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QString logName = QStringLiteral("PropertyInventoryStore");

// Texts longer than this are decoded off the UI thread.
constexpr qsizetype largeCacheLength = 800'000;

struct DecodedInventory {
    QList<PropertyWebsiteRecord> records;
    qsizetype objects = 0;
    qsizetype skipped = 0;
    bool unreadable = false;
};

DecodedInventory decodeInventory(const QString& text) {
    DecodedInventory decoded;
    Json list;
    try {
        list = parseJson(text);
    } catch (const FormatError&) {
        decoded.unreadable = true;
        return decoded;
    }
    if (!list.is_array()) {
        decoded.unreadable = true;
        return decoded;
    }
    decoded.records.reserve(qsizetype(list.size()));
    for (Json& element : list) {
        if (!element.is_object())
            continue;
        ++decoded.objects;
        try {
            decoded.records.append(withDerivedImage(PropertyWebsiteRecord::fromJson(std::move(element))));
        } catch (const TypeError&) {
            ++decoded.skipped;
        }
    }
    return decoded;
}

QString encodeInventory(const QList<PropertyWebsiteRecord>& records) {
    Json list = Json::array();
    for (const PropertyWebsiteRecord& record : records)
        list.push_back(record.toJson());
    return QString::fromUtf8(dumpJson(list));
}

qint64 millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().steadyNow() - start)
        .count();
}

} // namespace

PropertyInventoryCache::PropertyInventoryCache(std::shared_ptr<PreferenceStore> preferences)
    : m_preferences(std::move(preferences)) {}

QString PropertyInventoryCache::storageKey(const QString& companyId) {
    return QLatin1String("vq_property_inventory_") + companyId;
}

QString PropertyInventoryCache::unreadableKey(const QString& companyId) {
    return QLatin1String("vq_unreadable_property_inventory_") + companyId;
}

Task<CachedInventory> PropertyInventoryCache::read(QString companyId) const {
    const auto preferences = m_preferences;
    auto stored = preferences->getString(storageKey(companyId));
    const std::optional<QString> text = co_await std::move(stored);
    if (!text || text->isEmpty())
        co_return CachedInventory{};

    const auto started = Clock::current().steadyNow();
    DecodedInventory decoded;
    if (text->size() > largeCacheLength) {
        auto decoding = runInBackground([text = *text] { return decodeInventory(text); });
        decoded = co_await std::move(decoding);
    } else {
        decoded = decodeInventory(*text);
    }
    logNamed(logName, QStringLiteral("Inventory cache decode companyId=%1 bytes=%2 records=%3 ms=%4")
                          .arg(companyId)
                          .arg(text->size())
                          .arg(decoded.objects)
                          .arg(millisecondsSince(started)));
    if (decoded.skipped > 0)
        logNamed(logName, QStringLiteral("Inventory cache records skipped companyId=%1 unreadable=%2")
                              .arg(companyId)
                              .arg(decoded.skipped));
    co_return CachedInventory{.records = std::move(decoded.records),
                              .unreadableText = decoded.unreadable ? text : std::nullopt};
}

Task<void> PropertyInventoryCache::write(QString companyId, QList<PropertyWebsiteRecord> records,
                                         std::optional<QString> replacedUnreadableText) {
    const auto preferences = m_preferences;
    if (replacedUnreadableText) {
        auto kept = preferences->setString(unreadableKey(companyId), *replacedUnreadableText);
        co_await std::move(kept);
        logNamed(logName, QStringLiteral("Inventory cache unreadable companyId=%1 keptAs=%2")
                              .arg(companyId, unreadableKey(companyId)));
    }
    // Writing thousands of records would hold up the UI thread.
    auto encoding = runInBackground([records = std::move(records)] { return encodeInventory(records); });
    const QString text = co_await std::move(encoding);
    auto written = preferences->setString(storageKey(companyId), text);
    co_await std::move(written);
}

Task<void> PropertyInventoryCache::remove(QString companyId) {
    const auto preferences = m_preferences;
    auto removed = preferences->remove(storageKey(companyId));
    co_await std::move(removed);
}

} // namespace vemlok
