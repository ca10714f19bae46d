/*
 * Manages a company's ingestion sources through the backend and keeps a local copy of them in the
 * preferences. Listing asks the backend first, saves its answer and falls back to the copy when
 * that fails; creating and updating send first and then merge the stored source into the copy.
 * Running, automatic configuration and uploads have no local fallback and raise without a backend.
 * Failed writes are logged and rethrown with the server's message, whereas a failed listing is
 * only logged. Uploaded property records go on to the inventory store.
 */
#include "shared/services/ingestion/ingestion_source_store.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/media_type.h"
#include "shared/services/network/server_message.h"
#include "shared/services/network/write_kinds.h"
#include "shared/services/network/write_path.h"
#include "shared/services/property/property_inventory_store.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QString logName = QStringLiteral("IngestionSourceStore");
// One preference entry holds the sources of all companies, as an object from company id to a list
// of sources.
const QString cacheKey = QStringLiteral("vq_ingestion_sources");
const QString sourcesPath = QStringLiteral("/api/ingestion-sources");

using Sources = QList<IngestionSourceRecordModel>;

void logFailure(const QString& what, const std::exception& error) {
    logNamed(logName, what + QStringLiteral(" error=") + QString::fromUtf8(error.what()));
}

QString sourcePath(const QString& id) {
    return sourcesPath + QLatin1Char('/') + pathSegment(id);
}

// No company means no filter; mergeCache relies on that to get the whole copy.
Sources filterByCompany(Sources sources, const std::optional<QString>& companyId) {
    if (companyId)
        sources.removeIf(
            [&](const IngestionSourceRecordModel& source) { return source.companyId != *companyId; });
    return sources;
}

// The stored object of companies and their sources; anything else counts as an empty one.
Json storedObject(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return Json::object();
    // Text that does not parse counts as empty, so the next save replaces it instead of failing on
    // it again and again.
    try {
        Json stored = parseJson(*text);
        if (stored.is_object())
            return stored;
    } catch (const Error&) {
    }
    return Json::object();
}

// An upload's answer as read on a worker: its result, and its records as properties. Records that
// cannot all be read merge none: a partial merge would leave the local copy half of one import.
struct UploadAnswer {
    // Empty when the backend answered without a body.
    std::optional<IngestionUploadResult> result;
    QList<PropertyWebsiteRecord> properties;
    // Carries the error text back from the worker, so that it is logged by the coroutine that
    // started the reading.
    QString unreadableRecord;
};

UploadAnswer readUploadAnswer(const Json& data) {
    UploadAnswer answer;
    if (data.is_null())
        return answer;
    // Stands outside the try block on purpose of effect: an unreadable result raises and fails the
    // upload call, while an unreadable property record below only costs the local merge.
    answer.result = IngestionUploadResult::fromJson(data);
    try {
        for (const RawPayload& record : answer.result->records)
            answer.properties += PropertyWebsiteRecord::fromJson(*record);
    } catch (const std::exception& error) {
        // If the third of 500 records fails, the two already read are dropped as well.
        answer.properties.clear();
        answer.unreadableRecord = QString::fromUtf8(error.what());
    }
    return answer;
}

} // namespace

IngestionSourceStore::IngestionSourceStore(std::shared_ptr<PreferenceStore> preferences,
                                           std::shared_ptr<ApiClient> client, bool remote,
                                           std::shared_ptr<PropertyInventoryStore> inventory)
    : m_preferences(std::move(preferences))
    , m_client(std::move(client))
    , m_remote(remote)
    , m_inventory(std::move(inventory)) {}

IngestionSourceStore::~IngestionSourceStore() = default;

Task<Sources> IngestionSourceStore::listSources(QString companyId) {
    if (m_remote) {
        // Only a failed fetch is empty here. A backend that answers with no sources gives an empty
        // list, which is returned as it is and does not lead to the cache.
        if (auto remote = co_await fetchRemote(companyId)) {
            // Saved before the filter, so sources of other companies in the answer also reach the
            // copy.
            co_await saveCache(*remote);
            co_return filterByCompany(std::move(*remote), companyId);
        }
    }
    co_return co_await loadCache(companyId);
}

Task<std::optional<IngestionSourceRecordModel>>
IngestionSourceStore::createSource(IngestionSourcePayload payload) {
    // The body is built from the payload before this function returns, and storeSource takes it by
    // value, so the task does not depend on the payload living on.
    return storeSource(writeKinds::ingestionSourceCreate, sourcesPath, payload.toJson(),
                       QStringLiteral("Failed to create ingestion source"));
}

Task<std::optional<IngestionSourceRecordModel>>
IngestionSourceStore::updateSource(QString id, IngestionSourcePayload payload) {
    // The company is left out of the body, and the id travels in the path alone.
    return storeSource(writeKinds::ingestionSourceChange, sourcePath(id), payload.toUpdateJson(),
                       QStringLiteral("Failed to update ingestion source"));
}

Task<RawPayload> IngestionSourceStore::runSourceNow(QString id) {
    requireRemote("Direktimport kräver ett aktivt Vudova DAV.");
    try {
        auto running = WritePath(m_client).send(writeKinds::ingestionSourceRun,
                                                ApiRequest{.path = sourcePath(id) + QStringLiteral("/run")});
        const ApiResponse response = co_await std::move(running);
        // No body gives a null payload, which callers must test for; a body that is not an object
        // raises.
        if (response.data.is_null())
            co_return nullptr;
        co_return makeRawPayload(asObject(response.data));
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to run ingestion source now"), error);
        // Has to stay inside the handler, because std::current_exception is null outside one.
        rethrowWithServerMessage(std::current_exception());
    }
}

Task<std::optional<IngestionAutoConfigResultModel>>
IngestionSourceStore::autoConfigureSource(QString companyId, QString url) {
    requireRemote("Automatisk konfigurering kräver ett aktivt Vudova DAV.");
    try {
        // Each inner pair starts with a text, which is what makes the JSON library build an
        // object; otherwise the list would become an array.
        const Json body = {{"companyId", companyId.toStdString()}, {"url", url.toStdString()}, {"limit", 6}};
        auto configuring = WritePath(m_client).send(
            writeKinds::ingestionAutoConfig,
            ApiRequest{.path = sourcesPath + QStringLiteral("/auto-config"), .body = body});
        const ApiResponse response = co_await std::move(configuring);
        if (response.data.is_null())
            co_return std::nullopt;
        // Nothing is cached here: the configuration reaches the list of sources only when the
        // caller creates or updates one with it.
        co_return IngestionAutoConfigResultModel::fromJson(response.data);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to auto-config ingestion source"), error);
        rethrowWithServerMessage(std::current_exception());
    }
}

Task<std::optional<IngestionUploadResult>>
IngestionSourceStore::uploadDataFile(QByteArray bytes, QString companyId, QString filename, QString format) {
    requireRemote("Filimport kräver ett aktivt Vudova DAV.");
    // Declared outside the try block, so that the merge runs after it and cannot be reported as a
    // failed upload.
    UploadAnswer answer;
    try {
        MultipartBody form{{.name = "companyId", .data = companyId.toUtf8()}};
        // An empty format sends no part at all, rather than an empty one.
        if (!format.isEmpty())
            form += MultipartPart{.name = "format", .data = format.toUtf8()};
        form += MultipartPart{.name = "dataFile",
                              .data = std::move(bytes),
                              .fileName = filename,
                              .contentType = mediaTypeOfFileName(filename)};
        auto uploading = WritePath(m_client).send(
            writeKinds::ingestionUpload,
            ApiRequest{.path = QStringLiteral("/api/ingestion-uploads"), .body = form});
        // Not const, so that the JSON can be moved to the worker instead of copied.
        ApiResponse response = co_await std::move(uploading);
        // Thousands of records would hold up the UI thread, their release included.
        auto reading = runInBackground([data = std::move(response.data)]() mutable {
            // Moving the data into a local makes it end with this call, on the worker. Left in the
            // closure, it would live as long as the closure does. The move is also why the lambda
            // is mutable.
            const Json owned = std::move(data);
            return readUploadAnswer(owned);
        });
        answer = co_await std::move(reading);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to upload ingestion file"), error);
        rethrowWithServerMessage(std::current_exception());
    }
    // Either the records were unreadable and this is logged, or there are some and they are
    // merged; with none, nothing happens. The caller gets the upload's result in each case.
    if (!answer.unreadableRecord.isEmpty())
        logNamed(logName, QStringLiteral("Failed to merge upload records into local cache error=") +
                              answer.unreadableRecord);
    else if (!answer.properties.isEmpty())
        co_await mergeUploadedRecords(companyId, std::move(answer.properties));
    co_return std::move(answer.result);
}

// Turns a failure into an empty optional, which sends listSources to the cache.
Task<std::optional<Sources>> IngestionSourceStore::fetchRemote(QString companyId) {
    try {
        auto fetching = m_client->fetch(
            ApiRequest{.path = sourcesPath, .query = {{QStringLiteral("companyId"), companyId}}});
        const ApiResponse response = co_await std::move(fetching);
        Sources sources;
        if (!response.data.is_null()) {
            // The error thrown here is caught below in the same function, so an answer of the
            // wrong shape is handled like a lost connection. An answer without a body counts as no
            // sources.
            if (!response.data.is_array())
                throw TypeError(QStringLiteral("Ingestion sources are not a list"));
            for (const Json& item : response.data) {
                if (item.is_object())
                    sources += IngestionSourceRecordModel::fromJson(item);
            }
        }
        co_return sources;
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to load ingestion sources"), error);
    }
    co_return std::nullopt;
}

// The shared path of create and update. kind is a reference and is not copied into the coroutine,
// so it must live until the send has used it; the other arguments are held by value.
Task<std::optional<IngestionSourceRecordModel>>
IngestionSourceStore::storeSource(const WriteKind& kind, QString path, Json body, QString failure) {
    std::optional<IngestionSourceRecordModel> stored;
    try {
        auto storing = WritePath(m_client).send(kind, ApiRequest{.path = path, .body = std::move(body)});
        const ApiResponse response = co_await std::move(storing);
        // Without a body there is no source to cache, and the caller gets an empty optional
        // although the write went through.
        if (!response.data.is_null())
            stored = IngestionSourceRecordModel::fromJson(response.data);
    } catch (const std::exception& error) {
        logFailure(failure, error);
        rethrowWithServerMessage(std::current_exception());
    }
    // The backend's version is cached, not the payload, so the id and the times are those it
    // assigned.
    if (stored)
        co_await mergeCache(*stored);
    co_return stored;
}

// Reads the groups of all companies and filters by each source's own companyId, not by the key it
// is stored under.
Task<Sources> IngestionSourceStore::loadCache(std::optional<QString> companyId) {
    const std::optional<QString> text = co_await m_preferences->getString(cacheKey);
    if (!text || text->isEmpty())
        co_return Sources();
    try {
        const Json stored = parseJson(*text);
        Sources sources;
        if (!stored.is_object())
            co_return sources;
        for (const auto& [company, list] : stored.items()) {
            if (list.is_null())
                continue;
            // One group of the wrong type gives up the whole copy: the handler below logs it and
            // an empty list is returned. A null group is merely skipped.
            if (!list.is_array())
                throw TypeError(QStringLiteral("Ingestion sources of %1 are not a list")
                                    .arg(QString::fromStdString(company)));
            for (const Json& item : list) {
                if (item.is_object())
                    sources += IngestionSourceRecordModel::fromJson(item);
            }
        }
        co_return filterByCompany(std::move(sources), companyId);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to parse ingestion cache"), error);
    }
    co_return Sources();
}

// Replaces the whole group of each company found in the sources and leaves other groups alone.
// With "c1" and "c2" stored, saving two sources of "c2" rewrites "c2" and keeps "c1". An empty
// list names no company and so changes nothing.
Task<void> IngestionSourceStore::saveCache(Sources sources) {
    if (sources.isEmpty())
        co_return;
    // Starts from the stored object, since the entry is written back whole and groups not carried
    // over would be lost.
    Json stored = storedObject(co_await m_preferences->getString(cacheKey));
    QStringList companies;
    for (const IngestionSourceRecordModel& source : sources) {
        if (!companies.contains(source.companyId))
            companies += source.companyId;
    }
    for (const QString& company : companies) {
        Json group = Json::array();
        for (const IngestionSourceRecordModel& source : sources) {
            if (source.companyId == company)
                group.push_back(source.toMap());
        }
        stored[company.toStdString()] = std::move(group);
    }
    co_await m_preferences->setString(cacheKey, QString::fromUtf8(dumpJson(stored)));
}

Task<void> IngestionSourceStore::mergeCache(IngestionSourceRecordModel source) {
    // Everything is loaded first because saveCache replaces whole groups: saving the one source
    // alone would drop its company's other sources.
    Sources sources = co_await loadCache(std::nullopt);
    bool replaced = false;
    for (IngestionSourceRecordModel& cached : sources) {
        if (cached.id == source.id) {
            // The replaced entry keeps its place in the list; a source with an unknown id is
            // appended below.
            cached = source;
            replaced = true;
        }
    }
    if (!replaced)
        sources += source;
    co_await saveCache(std::move(sources));
}

Task<void> IngestionSourceStore::mergeUploadedRecords(QString companyId,
                                                      QList<PropertyWebsiteRecord> properties) {
    try {
        co_await m_inventory->mergeLocally(companyId, std::move(properties));
    } catch (const std::exception& error) {
        // Logged and not raised, because the backend has already accepted the upload by now and
        // the caller should still get its result.
        logFailure(QStringLiteral("Failed to merge upload records into local cache"), error);
    }
}

// The message is decoded as UTF-8, which its Swedish letters need.
void IngestionSourceStore::requireRemote(const char* message) const {
    if (!m_remote)
        throw BadStateError(QString::fromUtf8(message));
}

// Whether there is a backend is settled once, when the store is made. Uploaded records are merged
// through the run's inventory store, so that the merge waits its turn behind the inventory's own
// changes to the same local copy.
const Provider<std::shared_ptr<IngestionSourceStore>>
    ingestionSourceStoreProvider(QStringLiteral("ingestionSourceStoreProvider"), [](Ref& ref) {
        // An empty base address makes listSources go straight to the cache and each call guarded
        // by requireRemote raise.
        const bool remote = !ref.read(commitApiBaseUrlProvider).isEmpty();
        return std::make_shared<IngestionSourceStore>(
            ref.read(preferenceStoreProvider),
            createCommitApiClient(ref, CommitApiTimeouts{.connectTimeout = std::chrono::seconds(15),
                                                         .receiveTimeout = std::chrono::seconds(120)}),
            remote, ref.read(propertyInventoryStoreProvider));
    });

} // namespace vemlok
