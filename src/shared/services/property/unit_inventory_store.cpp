/*
 * Loads a company's units from the backend and falls back to a copy kept in the preferences. load
 * asks fetchRemote first; a successful answer is encoded, stored and returned, and a failed one is
 * logged and leads to decodeCache. The cache holds the same JSON form that the backend list is
 * read from, so unitsOf serves both.
 */
#include "shared/services/property/unit_inventory_store.h"

#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "shared/config/server_config.h"
#include "shared/services/network/commit_api_dio.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Units = QList<UnitInventoryRecordModel>;

const QString logName = QStringLiteral("UnitInventoryStore");

QString storageKey(const QString& companyId) {
    return QLatin1String("vq_unit_inventory_") + companyId;
}

void logFailure(const char* what, const std::exception& error) {
    logNamed(logName, QLatin1String(what) + QLatin1String(" error=") + QString::fromUtf8(error.what()));
}

// The objects of a list, other elements skipped; one unit that cannot be read fails the list.
Units unitsOf(const Json& list) {
    Units units;
    for (const Json& element : list)
        if (element.is_object())
            units.append(UnitInventoryRecordModel::fromJson(element));
    return units;
}

// None means the fetch failed and the cache should answer; an empty list is a real answer. The
// await sits inside the try so that errors of the request are caught as well as those of reading
// the units.
Task<std::optional<Units>> fetchRemote(std::shared_ptr<ApiClient> client, QString companyId) {
    try {
        auto fetched = client->fetch(
            ApiRequest{.path = QStringLiteral("/api/properties/units"), .query = {{"companyId", companyId}}});
        const ApiResponse response = co_await std::move(fetched);
        // A null body counts as a company without units, not as a failure, so load will overwrite
        // the cache with an empty list.
        if (response.data.is_null())
            co_return Units();
        if (!response.data.is_array())
            throw FormatError(QStringLiteral("Expected a list of units"));
        co_return unitsOf(response.data);
    } catch (const std::exception& error) {
        logFailure("Failed to fetch remote unit inventory", error);
    }
    co_return std::nullopt;
}

// Nothing stored, an empty text, JSON that is not a list and unreadable JSON all give no units.
Units decodeCache(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return {};
    try {
        const Json list = parseJson(*text);
        return list.is_array() ? unitsOf(list) : Units();
    } catch (const Error& error) {
        logFailure("Failed to parse cached unit inventory", error);
        return {};
    }
}

QString encodeCache(const Units& units) {
    Json list = Json::array();
    for (const UnitInventoryRecordModel& unit : units)
        list.push_back(unit.toJson());
    return QString::fromUtf8(dumpJson(list));
}

} // namespace

UnitInventoryStore::UnitInventoryStore(std::shared_ptr<PreferenceStore> preferences,
                                       std::shared_ptr<ApiClient> client)
    : m_preferences(std::move(preferences))
    , m_client(std::move(client)) {}

Task<Units> UnitInventoryStore::load(QString companyId) {
    // The local copies of both pointers keep the objects alive while the coroutine is suspended,
    // and no member is used after the first await.
    const auto preferences = m_preferences;
    if (const auto client = m_client) {
        auto fetched = fetchRemote(client, companyId);
        // The condition tests whether there is an answer, not whether it has units.
        if (std::optional<Units> units = co_await std::move(fetched)) {
            auto stored = preferences->setString(storageKey(companyId), encodeCache(*units));
            // The write is awaited before returning, so a failing preference store reaches the
            // caller even though the units were fetched.
            co_await std::move(stored);
            co_return *units;
        }
    }
    auto reading = preferences->getString(storageKey(companyId));
    const std::optional<QString> text = co_await std::move(reading);
    co_return decodeCache(text);
}

const Provider<std::shared_ptr<UnitInventoryStore>>
    unitInventoryStoreProvider(QStringLiteral("unitInventoryStoreProvider"), [](Ref& ref) {
        // With an empty base URL the store gets a null client, and load then goes straight to the
        // cache.
        const bool remote = !ref.read(commitApiBaseUrlProvider).isEmpty();
        return std::make_shared<UnitInventoryStore>(ref.read(preferenceStoreProvider),
                                                    remote ? createCommitApiClient(ref) : nullptr);
    });

} // namespace vemlok
