#include "shared/services/property/property_inventory_cache.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/prefs/preference_store.h"
#include "shared/services/property/property_image_utils.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace vemlok {
namespace {

const QString logName = QStringLiteral("PropertyInventoryStore");

// Texts longer than this are decoded off the UI thread: 2,000 records would hold it up 15 ms.
constexpr qsizetype largeCacheLength = 100'000;

struct DecodedInventory {
    QList<PropertyWebsiteRecord> records;
    qsizetype objects = 0;
    qsizetype skipped = 0;
    bool unreadable = false;
};

// Each record is made as soon as it is read: the list is never held whole as a tree.
DecodedInventory decodeInventory(const QString& text) {
    DecodedInventory decoded;
    const auto takeRecord = [&decoded](Json&& element) {
        if (!element.is_object())
            return;
        ++decoded.objects;
        try {
            decoded.records.append(withDerivedImage(PropertyWebsiteRecord::fromJson(std::move(element))));
        } catch (const TypeError&) {
            ++decoded.skipped;
        }
    };
    try {
        if (parseJsonElements(text.toUtf8(), takeRecord).is_array())
            return decoded;
    } catch (const FormatError&) {
    }
    return DecodedInventory{.unreadable = true};
}

QList<QByteArray> encodeRecords(const QList<PropertyWebsiteRecord>& records) {
    QList<QByteArray> encoded;
    encoded.reserve(records.size());
    for (const PropertyWebsiteRecord& record : records)
        encoded.append(dumpJson(record.toJson()));
    return encoded;
}

// The text of the list that the records' texts make.
template <typename Text>
Text listText(const QList<Text>& records) {
    using Character = typename Text::value_type;
    // Joined into one buffer of the final length: a list of megabytes is neither moved nor regrown.
    qsizetype length = 2 + std::max<qsizetype>(records.size() - 1, 0);
    for (const Text& record : records)
        length += record.size();
    Text text;
    text.reserve(length);
    text += Character(u'[');
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += Character(u',');
        text += records[i];
    }
    text += Character(u']');
    return text;
}

qint64 millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().steadyNow() - start)
        .count();
}

} // namespace

namespace {

bool sameAddress(const std::optional<PropertyAddress>& a, const std::optional<PropertyAddress>& b) {
    if (!a || !b)
        return !a && !b;
    return a->street == b->street && a->postalCode == b->postalCode && a->city == b->city &&
           a->region == b->region && a->country == b->country;
}

} // namespace

bool sameRecord(const PropertyWebsiteRecord& a, const PropertyWebsiteRecord& b) {
    const bool samePayload =
        a.rawPayload == b.rawPayload || (a.rawPayload && b.rawPayload && *a.rawPayload == *b.rawPayload);
    return samePayload && a.companyId == b.companyId && a.fingerprint == b.fingerprint && a.name == b.name &&
           a.aliases == b.aliases && a.sourceUrl == b.sourceUrl && a.imageUrl == b.imageUrl &&
           sameAddress(a.address, b.address) && a.latitude == b.latitude && a.longitude == b.longitude &&
           a.discoveredAt == b.discoveredAt && a.updatedAt == b.updatedAt;
}

// What the cache holds of each company in memory.
class PropertyInventoryCache::State final {
public:
    struct Company {
        QList<PropertyWebsiteRecord> records;
        // Each record's JSON text, once a single record was saved; none until then. Kept as the
        // stored text's own characters, so that the list's text is joined without encoding megabytes.
        std::shared_ptr<QList<QString>> encoded;
        // The stored text the records were read from or written as.
        QString text;
        quint64 generation = 0;
        bool known = false; // records and text belong together
        // Alive while the store holds the list as a text still to be made from encoded: the store's
        // value is then these very records, and a read need not ask for it.
        std::weak_ptr<const void> unmade;
    };

    explicit State(std::shared_ptr<PreferenceStore> store)
        : preferences(std::move(store)) {}

    const std::shared_ptr<PreferenceStore> preferences;
    QHash<QString, Company> companies;
    quint64 generations = 0;
};

PropertyInventoryCache::PropertyInventoryCache(std::shared_ptr<PreferenceStore> preferences)
    : m_state(std::make_shared<State>(std::move(preferences))) {}

PropertyInventoryCache::~PropertyInventoryCache() = default;

QString PropertyInventoryCache::storageKey(const QString& companyId) {
    return QLatin1String("vq_property_inventory_") + companyId;
}

QString PropertyInventoryCache::unreadableKey(const QString& companyId) {
    return QLatin1String("vq_unreadable_property_inventory_") + companyId;
}

Task<CachedInventory> PropertyInventoryCache::read(QString companyId) const {
    const auto state = m_state;
    if (const auto found = state->companies.constFind(companyId);
        found != state->companies.cend() && found->known && !found->unmade.expired())
        co_return CachedInventory{.records = found->records, .generation = found->generation};
    auto stored = state->preferences->getString(storageKey(companyId));
    const QString text = (co_await std::move(stored)).value_or(QString());
    if (const auto found = state->companies.constFind(companyId);
        found != state->companies.cend() && found->known &&
        (found->text.isSharedWith(text) || found->text == text))
        co_return CachedInventory{.records = found->records, .generation = found->generation};

    DecodedInventory decoded;
    const auto started = Clock::current().steadyNow();
    if (text.size() > largeCacheLength) {
        auto decoding = runInBackground([text] { return decodeInventory(text); });
        decoded = co_await std::move(decoding);
    } else if (!text.isEmpty()) {
        decoded = decodeInventory(text);
    }
    if (!text.isEmpty())
        logNamed(logName, QStringLiteral("Inventory cache decode companyId=%1 bytes=%2 records=%3 ms=%4")
                              .arg(companyId)
                              .arg(text.size())
                              .arg(decoded.objects)
                              .arg(millisecondsSince(started)));
    if (decoded.skipped > 0)
        logNamed(logName, QStringLiteral("Inventory cache records skipped companyId=%1 unreadable=%2")
                              .arg(companyId)
                              .arg(decoded.skipped));
    // An unreadable text is read again each time, so that every write keeps it aside first.
    const quint64 generation = ++state->generations;
    state->companies.insert(
        companyId,
        {.records = decoded.records, .text = text, .generation = generation, .known = !decoded.unreadable});
    co_return CachedInventory{.records = std::move(decoded.records),
                              .unreadableText = decoded.unreadable ? std::optional(text) : std::nullopt,
                              .generation = generation};
}

Task<void> PropertyInventoryCache::write(QString companyId, QList<PropertyWebsiteRecord> records,
                                         std::optional<QString> replacedUnreadableText) {
    const auto state = m_state;
    if (replacedUnreadableText) {
        auto kept = state->preferences->setString(unreadableKey(companyId), *replacedUnreadableText);
        co_await std::move(kept);
        logNamed(logName, QStringLiteral("Inventory cache unreadable companyId=%1 keptAs=%2")
                              .arg(companyId, unreadableKey(companyId)));
    }
    // Writing thousands of records would hold up the UI thread.
    // The text alone comes back: the records' own texts are freed with the worker's copy.
    auto encoding =
        runInBackground([records] { return QString::fromUtf8(listText(encodeRecords(records))); });
    const QString text = co_await std::move(encoding);
    releaseInBackground(std::exchange(
        state->companies[companyId],
        {.records = std::move(records), .text = text, .generation = ++state->generations, .known = true}));
    auto written = state->preferences->setString(storageKey(companyId), text);
    co_await std::move(written);
}

Task<void> PropertyInventoryCache::upsert(QString companyId, PropertyWebsiteRecord record, bool waitForDisk) {
    const auto state = m_state;
    auto reading = read(companyId);
    CachedInventory cached = co_await std::move(reading);
    if (cached.unreadableText) {
        auto written = write(companyId, {record}, cached.unreadableText);
        co_await std::move(written);
        co_return;
    }
    const qsizetype count = cached.records.size();
    // The company's list is changed in place below: a second holder would make that copy it whole.
    cached.records = {};
    if (const auto& encoded = state->companies[companyId].encoded; !encoded || encoded->size() != count) {
        // Once per company: from here on a save encodes its record alone.
        auto encoding = runInBackground([records = state->companies[companyId].records] {
            QList<QString> texts;
            texts.reserve(records.size());
            for (const QByteArray& text : encodeRecords(records))
                texts.append(QString::fromUtf8(text));
            return texts;
        });
        QList<QString> texts = co_await std::move(encoding);
        state->companies[companyId].encoded = std::make_shared<QList<QString>>(std::move(texts));
    }
    auto& company = state->companies[companyId];
    const auto same =
        std::ranges::find(company.records, record.fingerprint, &PropertyWebsiteRecord::fingerprint);
    if (same != company.records.end() && sameRecord(*same, record))
        co_return;
    QString text = QString::fromUtf8(dumpJson(record.toJson()));
    if (same != company.records.end()) {
        const qsizetype at = same - company.records.begin();
        company.records[at] = std::move(record);
        (*company.encoded)[at] = std::move(text);
    } else {
        company.records.append(std::move(record));
        company.encoded->append(std::move(text));
    }
    company.generation = ++state->generations;
    if (!waitForDisk) {
        // A burst of saves, such as a compliance pass, joins the company's list into one text once
        // per write instead of once per save: the store makes it from the records' texts as they
        // are when it is needed, the saves made meanwhile included.
        if (company.unmade.expired()) {
            auto token = std::make_shared<const bool>();
            company.unmade = token;
            state->preferences->setStringSoon(storageKey(companyId), [weak = std::weak_ptr(state), companyId,
                                                                      encoded = company.encoded, token] {
                QString text = listText(*encoded);
                if (const auto state = weak.lock())
                    if (const auto found = state->companies.find(companyId);
                        found != state->companies.end() && found->encoded == encoded)
                        found->text = text;
                return text;
            });
        }
        co_return;
    }
    company.text = listText(*company.encoded);
    auto written = state->preferences->setString(storageKey(companyId), company.text);
    co_await std::move(written);
}

quint64 PropertyInventoryCache::generation(const QString& companyId) const {
    const auto found = m_state->companies.constFind(companyId);
    return found == m_state->companies.cend() ? 0 : found->generation;
}

Task<void> PropertyInventoryCache::remove(QString companyId) {
    const auto state = m_state;
    state->companies.remove(companyId);
    auto removed = state->preferences->remove(storageKey(companyId));
    co_await std::move(removed);
}

} // namespace vemlok
