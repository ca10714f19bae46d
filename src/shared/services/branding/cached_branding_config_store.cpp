/*
 * Stores branding records on a backend and mirrors them in one JSON list in the preferences.
 * Public calls go to the backend first and touch the local list only after it has answered, so a
 * backend error that reaches the caller leaves the local list unchanged. A second preference holds
 * the ids of companies whose record the backend has not confirmed; load uses it to tell a record
 * still to be sent from one deleted on the backend. Without a client, just the local list is used.
 * Each local change reads the whole list, edits it and writes it back.
 */
#include "shared/services/branding/cached_branding_config_store.h"

#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/branding/branding_source_config.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_kinds.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QString logName = QStringLiteral("BrandingConfigStore");
const QString localListKey = QStringLiteral("vq_branding_sources");
// The companies whose local record this computer made and could not store on the backend.
const QString unsentKey = QStringLiteral("vq_branding_sources_unsent");

QString recordPath(const QString& companyId) {
    return QStringLiteral("/api/branding-sources/") + pathSegment(companyId);
}

// Any other exception, such as a lost connection, makes the cast give null and so does not count
// as "no such record". This matters because load may delete the local copy after a 404.
bool isNotFound(const std::exception& error) {
    const auto* api = dynamic_cast<const ApiError*>(&error);
    return api && api->statusCode() == 404;
}

void logFailure(const QString& what, const std::exception& error) {
    logNamed(logName, what + QStringLiteral(" error=") + QString::fromUtf8(error.what()));
}

} // namespace

// Holds one of three outcomes: a record, a definite "not found", or neither, which means that the
// backend's state is unknown. Only the definite "not found" lets load delete or send anything.
struct CachedBrandingConfigStore::RemoteLookup {
    std::optional<BrandingSourceConfig> config;
    // The backend answered that it has no record.
    bool notFound = false;
};

CachedBrandingConfigStore::CachedBrandingConfigStore(std::shared_ptr<ApiClient> client,
                                                     std::shared_ptr<PreferenceStore> preferences)
    : m_writes(std::move(client))
    , m_preferences(std::move(preferences)) {}

CachedBrandingConfigStore::~CachedBrandingConfigStore() = default;

// The backend is the source of truth: a failed lookup falls back to the local copy and writes
// nothing, and a record the backend does not know is sent there only when this computer made it
// and could not store it then; any other local record the backend lacks was deleted there.
Task<std::optional<BrandingSourceConfig>> CachedBrandingConfigStore::load(QString companyId) {
    // Without a backend there is nothing to compare with, so the unsent marks stay as they are.
    if (!m_writes.client())
        co_return co_await loadLocalRecord(companyId);
    const RemoteLookup remote = co_await fetchRemote(companyId);
    // The backend's record replaces the local one even if that one was still marked as unsent, and
    // the mark goes with it. The mark is cleared last, so if the local write fails the company
    // stays marked.
    if (remote.config) {
        co_await mergeLocal(*remote.config);
        co_await markUnsent(companyId, false);
        co_return remote.config;
    }
    std::optional<BrandingSourceConfig> local = co_await loadLocalRecord(companyId);
    // After a failed lookup or an empty answer the local copy is returned as it is, or nothing if
    // there is none. Past this point the backend has answered 404 and a local record exists.
    if (!remote.notFound || !local)
        co_return local;
    // For example, a record fetched last week and since deleted on the backend is not marked, so
    // it is dropped here; one saved while there was no backend is marked, and is sent below.
    if (!(co_await unsentCompanies()).contains(companyId)) {
        co_await removeLocal(companyId);
        co_return std::nullopt;
    }
    std::optional<BrandingSourceConfig> replicated;
    try {
        auto replicating = upsertRemote(*local);
        replicated = co_await std::move(replicating);
    } catch (const std::exception&) {
        // Logged where it failed; the local record serves until the next lookup sends it.
    }
    // An empty answer to the store also leaves this unset: the mark then stays, and the next
    // lookup that gets a 404 sends the record again.
    if (replicated) {
        co_await mergeLocal(*replicated);
        co_await markUnsent(companyId, false);
        logNamed(logName, QStringLiteral("Replicated local branding for %1 to remote server").arg(companyId));
        co_return replicated;
    }
    co_return local;
}

Task<QList<BrandingSourceConfig>> CachedBrandingConfigStore::loadAll() {
    if (!m_writes.client())
        co_return co_await loadLocal();
    // fetchRemoteAll throws on failure, which keeps the line below from overwriting the local list
    // with an incomplete one.
    QList<BrandingSourceConfig> remote = co_await fetchRemoteAll();
    co_await saveLocal(remote);
    co_return remote;
}

Task<void> CachedBrandingConfigStore::upsert(BrandingSourceConfig config) {
    // Stays empty when there is no client or the backend answers without a record; both cases end
    // in an unsent mark below. If upsertRemote throws, neither the local list nor the mark
    // changes.
    std::optional<BrandingSourceConfig> stored;
    if (m_writes.client()) {
        auto storing = upsertRemote(config);
        stored = co_await std::move(storing);
    }
    // The record as the backend returned it is preferred to the one passed in, so the local copy
    // matches what the backend holds.
    co_await mergeLocal(stored.value_or(config));
    co_await markUnsent(config.companyId, !stored);
}

Task<void> CachedBrandingConfigStore::remove(QString companyId) {
    // The backend comes first: if its delete throws, the local record and its mark stay, and the
    // caller can try again.
    if (m_writes.client()) {
        auto deleting = deleteRemote(companyId);
        co_await std::move(deleting);
    }
    co_await removeLocal(companyId);
    co_await markUnsent(companyId, false);
}

// An empty answer is neither a record nor a sign that the backend has none.
Task<CachedBrandingConfigStore::RemoteLookup> CachedBrandingConfigStore::fetchRemote(QString companyId) {
    // Every standard exception ends here, a record that fails to parse included, so load gets an
    // outcome to act on instead of an error.
    try {
        auto fetching = m_writes.client()->fetch(ApiRequest{.path = recordPath(companyId)});
        const ApiResponse response = co_await std::move(fetching);
        if (response.data.is_null())
            co_return RemoteLookup{};
        BrandingSourceConfig config = BrandingSourceConfig::fromJson(asObject(response.data));
        logNamed(logName, QStringLiteral("Fetched remote branding for %1 palette=[%2]")
                              .arg(companyId, config.paletteHex.join(QStringLiteral(", "))));
        co_return RemoteLookup{.config = std::move(config)};
    } catch (const std::exception& error) {
        if (isNotFound(error)) {
            logNamed(logName, QStringLiteral("Branding source %1 not found remotely").arg(companyId));
            co_return RemoteLookup{.notFound = true};
        }
        logFailure(QStringLiteral("Failed to fetch branding source"), error);
    }
    co_return RemoteLookup{};
}

Task<QList<BrandingSourceConfig>> CachedBrandingConfigStore::fetchRemoteAll() {
    try {
        auto fetching = m_writes.client()->fetch(ApiRequest{.path = QStringLiteral("/api/branding-sources")});
        const ApiResponse response = co_await std::move(fetching);
        QList<BrandingSourceConfig> configs;
        // A null answer counts as an empty list, while any other value that is not an array raises
        // an error, which is logged and passed on below.
        if (!response.data.is_null()) {
            if (!response.data.is_array())
                throw TypeError(QStringLiteral("Branding sources are not a list"));
            for (const Json& item : response.data) {
                // Items that are not objects are skipped, but an object without a required field
                // makes fromJson throw and fails the whole listing.
                if (item.is_object())
                    configs += BrandingSourceConfig::fromJson(item);
            }
        }
        logNamed(logName, QStringLiteral("Fetched %1 branding sources from remote").arg(configs.size()));
        co_return configs;
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to fetch branding sources"), error);
        throw;
    }
}

// Only an answer without a record leaves the record unsent; a refusal or a lost request reaches
// the caller.
Task<std::optional<BrandingSourceConfig>>
CachedBrandingConfigStore::upsertRemote(BrandingSourceConfig config) {
    try {
        ApiRequest request{.path = recordPath(config.companyId), .body = config.toJson()};
        auto storing = m_writes.send(writeKinds::brandingSourceSave, std::move(request));
        const ApiResponse response = co_await std::move(storing);
        if (response.data.is_null())
            co_return std::nullopt;
        co_return BrandingSourceConfig::fromJson(asObject(response.data));
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to upsert branding source"), error);
        throw;
    }
}

Task<void> CachedBrandingConfigStore::deleteRemote(QString companyId) {
    try {
        ApiRequest request{.path = recordPath(companyId)};
        auto deleting = m_writes.send(writeKinds::brandingSourceRemove, std::move(request));
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        // A record already gone is what the caller wanted, so a 404 counts as success and remove
        // goes on to clear the local copy.
        if (isNotFound(error))
            co_return;
        logFailure(QStringLiteral("Failed to delete branding source"), error);
        throw;
    }
}

Task<QList<BrandingSourceConfig>> CachedBrandingConfigStore::loadLocal() {
    const std::optional<QString> text = co_await m_preferences->getString(localListKey);
    QList<BrandingSourceConfig> configs;
    if (!text || text->isEmpty())
        co_return configs;
    try {
        const Json list = parseJson(*text);
        if (!list.is_array())
            co_return configs;
        for (const Json& item : list) {
            if (item.is_object())
                configs += BrandingSourceConfig::fromJson(item);
        }
    } catch (const Error&) {
        // A damaged list is as good as none; the next save replaces it.
        configs.clear();
    }
    co_return configs;
}

Task<void> CachedBrandingConfigStore::saveLocal(QList<BrandingSourceConfig> configs) {
    // Starting from an explicit array stores an empty list as "[]"; a default Json value would be
    // written as "null".
    Json list = Json::array();
    for (const BrandingSourceConfig& config : configs)
        list.push_back(config.toJson());
    return m_preferences->setString(localListKey, QString::fromUtf8(dumpJson(list)));
}

Task<std::optional<BrandingSourceConfig>> CachedBrandingConfigStore::loadLocalRecord(QString companyId) {
    QList<BrandingSourceConfig> local = co_await loadLocal();
    for (BrandingSourceConfig& config : local)
        if (config.companyId == companyId)
            co_return std::move(config);
    co_return std::nullopt;
}

Task<void> CachedBrandingConfigStore::removeLocal(QString companyId) {
    QList<BrandingSourceConfig> local = co_await loadLocal();
    // Takes out every record with this id, so a duplicate in the list cannot come back at the next
    // lookup.
    local.removeIf(
        [&companyId](const BrandingSourceConfig& config) { return config.companyId == companyId; });
    co_await saveLocal(local);
}

Task<QStringList> CachedBrandingConfigStore::unsentCompanies() {
    const std::optional<QString> text = co_await m_preferences->getString(unsentKey);
    try {
        // A missing preference is read as "[]", so a first run has no unsent companies. Entries
        // that are not texts are skipped, and a text that cannot be parsed counts as an empty
        // list.
        const Json list = parseJson(text.value_or(QStringLiteral("[]")));
        QStringList companies;
        if (list.is_array())
            for (const Json& item : list)
                if (item.is_string())
                    companies += asString(item);
        co_return companies;
    } catch (const Error&) {
        co_return QStringList();
    }
}

Task<void> CachedBrandingConfigStore::markUnsent(QString companyId, bool unsent) {
    QStringList companies = co_await unsentCompanies();
    // Nothing is written when the mark is already as wanted. Since an id is added only when
    // absent, repeated failed stores do not pile up copies of it.
    if (companies.contains(companyId) == unsent)
        co_return;
    if (unsent)
        companies += companyId;
    else
        companies.removeAll(companyId);
    Json list = Json::array();
    for (const QString& company : companies)
        list.push_back(company.toStdString());
    co_await m_preferences->setString(unsentKey, QString::fromUtf8(dumpJson(list)));
}

Task<void> CachedBrandingConfigStore::mergeLocal(BrandingSourceConfig config) {
    QList<BrandingSourceConfig> local = co_await loadLocal();
    const auto same = std::find_if(local.begin(), local.end(), [&config](const BrandingSourceConfig& stored) {
        return stored.companyId == config.companyId;
    });
    // Replacing in place keeps the order of the list; a company not yet in it goes to the end.
    if (same != local.end())
        *same = config;
    else
        local += config;
    co_await saveLocal(local);
}

// Whether there is a backend is settled once, when the store is made.
const Provider<std::shared_ptr<BrandingConfigStore>> brandingConfigStoreProvider(
    QStringLiteral("brandingConfigStoreProvider"), [](Ref& ref) -> std::shared_ptr<BrandingConfigStore> {
        const QString baseUrl = ref.read(commitApiBaseUrlProvider);
        const auto preferences = ref.read(preferenceStoreProvider);
        logNamed(logName, QStringLiteral("Branding store remote=%1 baseUrl=%2")
                              .arg(baseUrl.isEmpty() ? "false" : "true", baseUrl));
        // An empty base URL gives a null client, which every public method takes to mean local
        // storage only.
        return std::make_shared<CachedBrandingConfigStore>(
            baseUrl.isEmpty() ? nullptr : createCommitApiClient(preferences, baseUrl), preferences);
    });

} // namespace vemlok
