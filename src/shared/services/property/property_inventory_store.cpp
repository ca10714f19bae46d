/*
 * Keeps each company's property records in step between the local cache and the backend. Public
 * calls that read or change one company's list take a turn in that company's queue; the InTurn
 * methods do the work and call one another directly, within the turn they already have. A load
 * merges the backend's list into the cache, while a save goes to the backend first and then caches
 * what came back. Two memories spare work: m_lastMerges recognises an answer already merged, and
 * m_confirmed a record the backend already took. Without a client the cache serves alone.
 */
#include "shared/services/property/property_inventory_store.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/serial_queue.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_kinds.h"
#include "shared/services/property/compliance_payload_merge.h"
#include "shared/services/property/property_image_utils.h"
#include "shared/services/property/property_transfer_code.h"

#include <QHashFunctions>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;

const QString logName = QStringLiteral("PropertyInventoryStore");
const QString propertiesPath = QStringLiteral("/api/properties");
// Serves both for a request that failed and for an answer that could not be read.
constexpr const char* fetchFailure = "Failed to fetch remote property inventory";

// An exception_ptr gives no direct access to what it holds, so it is thrown again and caught by
// type; what does not derive from std::exception has no text to give.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logFailure(const char* what, const std::exception_ptr& error) {
    logNamed(logName, QLatin1String(what) + QLatin1String(" error=") + describe(error));
}

qint64 millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().steadyNow() - start)
        .count();
}

void logLoad(const char* source, const QString& companyId, qsizetype count,
             std::chrono::steady_clock::time_point started) {
    logNamed(logName, QStringLiteral("Inventory load(%1) companyId=%2 records=%3 ms=%4")
                          .arg(QLatin1String(source), companyId)
                          .arg(count)
                          .arg(millisecondsSince(started)));
}

// Records from the backend pass through here whether they came alone or in a list, so they get a
// derived picture just as cached ones do when decoded, and the two can be compared.
PropertyWebsiteRecord recordOfAnswer(Json&& object) {
    return withDerivedImage(PropertyWebsiteRecord::fromJson(std::move(object)));
}

// A list answer: nothing or null is empty, elements that are not objects are skipped, and one record
// that cannot be read fails the whole answer. Each record is made as soon as it is read: the list is
// never held whole as a tree.
Records recordsOfAnswer(const QByteArray& answer) {
    Records records;
    if (answer.isEmpty())
        return records;
    const Json top = parseJsonElements(answer, [&records](Json&& element) {
        if (element.is_object())
            records.append(recordOfAnswer(std::move(element)));
    });
    // Known only after the elements were handed over; the throw discards the records made until
    // then.
    if (!top.is_array() && !top.is_null())
        throw FormatError(QStringLiteral("Expected a list of property records"));
    return records;
}

// The record with the fingerprint in a list answer; the others are skipped unmade. Fails as
// `recordsOfAnswer` does on an answer that is no list.
std::optional<PropertyWebsiteRecord> recordInAnswer(const QByteArray& answer, const QString& fingerprint) {
    std::optional<PropertyWebsiteRecord> found;
    if (answer.isEmpty())
        return found;
    // Converted to UTF-8 once, so that each element's text is compared without making a QString of
    // it.
    const std::string wanted = fingerprint.toStdString();
    const Json top = parseJsonElements(answer, [&found, &wanted](Json&& element) {
        // The first element with the fingerprint counts; later ones are passed over.
        if (found || !element.is_object())
            return;
        const auto held = element.find("fingerprint");
        if (held != element.end() && held->is_string() && held->get_ref<const std::string&>() == wanted)
            found = recordOfAnswer(std::move(element));
    });
    if (!top.is_array() && !top.is_null())
        throw FormatError(QStringLiteral("Expected a list of property records"));
    return found;
}

// The backend's answer as it came, undecoded: an answer merged before needs no decoding. None after a
// failure, which is logged.
struct RemoteList {
    std::optional<QByteArray> answer;
    std::exception_ptr failure;
};

// A failure becomes part of the result instead of an exception, so that the caller can go on with
// the cache. The client is taken by value: the coroutine shares its ownership while it is
// suspended.
Task<RemoteList> fetchRemoteList(std::shared_ptr<ApiClient> client, QString companyId) {
    try {
        ApiRequest request{.path = propertiesPath, .query = {{"companyId", companyId}}};
        // Leaves the body as bytes, so that the caller can take its digest and decode it on a
        // worker thread.
        request.decodeAnswer = false;
        auto fetched = client->fetch(std::move(request));
        ApiResponse response = co_await std::move(fetched);
        co_return RemoteList{.answer = std::move(response.body)};
    } catch (...) {
        logFailure(fetchFailure, std::current_exception());
        co_return RemoteList{.failure = std::current_exception()};
    }
}

// The backend's answer to a save; a failed request is logged and reported.
struct RemoteUpsert {
    // Absent after a success when the backend answered null; the record as sent is then the one to
    // cache.
    std::optional<PropertyWebsiteRecord> answer;
    bool failed = false;
    std::exception_ptr failure;
};

// A save whose answer was lost is sent again: the record put whole does what the first did.
Task<RemoteUpsert> upsertRemoteRecord(WritePath writes, PropertyWebsiteRecord record) {
    std::exception_ptr failure;
    try {
        ApiRequest request{.path = propertiesPath + QLatin1Char('/') + pathSegment(record.fingerprint),
                           .body = record.toJson()};
        auto sent = writes.send(writeKinds::propertySave, std::move(request));
        ApiResponse response = co_await std::move(sent);
        if (!response.data.is_null())
            co_return RemoteUpsert{.answer = recordOfAnswer(std::move(response.data))};
        co_return RemoteUpsert{};
    } catch (const std::exception&) {
        // The failure is handed back as a value: the caller decides whether the record is still
        // cached.
        failure = std::current_exception();
        logFailure("Failed to upsert remote property record", failure);
    }
    co_return RemoteUpsert{.failed = true, .failure = failure};
}

// Asks the backend to replace the company's records with an empty list and returns the list it
// answers with. Unlike a failed fetch, a failure is thrown on after logging, so that clearInTurn
// stops before it changes the cache.
Task<Records> syncRemote(WritePath writes, QString companyId) {
    try {
        ApiRequest request{
            .path = propertiesPath + QLatin1String("/sync"),
            .body =
                Json{{"companyId", companyId.toStdString()}, {"replace", true}, {"records", Json::array()}}};
        request.decodeAnswer = false;
        auto sent = writes.send(writeKinds::propertySync, std::move(request));
        ApiResponse response = co_await std::move(sent);
        co_return recordsOfAnswer(response.body);
    } catch (...) {
        logFailure("Failed to sync remote property inventory", std::current_exception());
        throw;
    }
}

// A failed request and a null answer both give none, and findByTransferCode then looks in the
// cache.
Task<std::optional<PropertyWebsiteRecord>> fetchRemoteByTransferCode(std::shared_ptr<ApiClient> client,
                                                                     QString code) {
    try {
        auto fetched = client->fetch(ApiRequest{
            .path = propertiesPath + QLatin1String("/lookup/transfer-code"), .query = {{"code", code}}});
        ApiResponse response = co_await std::move(fetched);
        if (!response.data.is_null())
            co_return recordOfAnswer(std::move(response.data));
    } catch (...) {
        logFailure("Failed to fetch property by transfer code", std::current_exception());
    }
    co_return std::nullopt;
}

// Tells one answer from another without keeping it: equal answers have equal digests. Two seeded
// 64-bit hashes of the toolkit (AES-based on most processors, a gigabyte in some 100 ms) serve, as
// the digests never leave the process and answers come from our own backend: a collision would
// at worst hold back one merge until the inventory changes again.
QByteArray digestOf(const QByteArray& answer) {
    const std::array<size_t, 2> hashes{
        qHashBits(answer.constData(), size_t(answer.size()), 0x9e3779b97f4a7c15),
        qHashBits(answer.constData(), size_t(answer.size()), 0xc2b2ae3d27d4eb4f)};
    // Copies the bytes of both hashes, so the result is not empty even for an empty answer.
    // loadInTurn relies on this: its empty digest stands for "nothing to compare with" and equals
    // no real one.
    return QByteArray(reinterpret_cast<const char*>(hashes.data()), qsizetype(sizeof hashes));
}

// The backend's answer read and merged with the cache; none when its digest is the one given.
struct MergedAnswer {
    QByteArray digest;
    // Left unset when the digest matched, which tells loadInTurn that nothing was decoded or
    // merged.
    std::optional<Records> remote;
    Records merged;
    bool asCached = false; // the merge gave the cached list again
};

// Returns a reference to one of its arguments, so the result must be used or copied while both
// still exist.
const Timestamp& later(const Timestamp& preferredOnTie, const Timestamp& other) {
    return other > preferredOnTie ? other : preferredOnTie;
}

// The backend's records in its order, then the records known only to the cache. A cached record
// brings its compliance entries into the backend's copy of it.
Records mergeRemoteWithCache(const Records& remote, const Records& cached, Timestamp now) {
    // Traced with remote [A, B] and cached [B2, C]: A and B are placed first, B2 only brings
    // compliance entries into B, and C is appended, which gives [A, B, C].
    Records merged;
    merged.reserve(remote.size() + cached.size());
    QHash<QString, qsizetype> positions;
    // A repeated fingerprint keeps its first position but takes the last content: A1, B, A2
    // becomes A2, B.
    auto place = [&](const PropertyWebsiteRecord& record) {
        if (const auto found = positions.constFind(record.fingerprint); found != positions.cend()) {
            merged[*found] = record;
        } else {
            positions.insert(record.fingerprint, merged.size());
            merged.append(record);
        }
    };
    for (const PropertyWebsiteRecord& record : remote)
        place(record);
    for (const PropertyWebsiteRecord& local : cached) {
        const auto found = positions.constFind(local.fingerprint);
        if (found == positions.cend()) {
            // Placing it also notes its position, so a second cached copy of the same fingerprint
            // is merged into this one instead of being appended.
            place(local);
            continue;
        }
        PropertyWebsiteRecord& held = merged[*found];
        // A null payload means that there is nothing to bring in, and the backend's copy stays
        // untouched. Otherwise updatedAt is given explicitly: left out, the copy would count as
        // changed now, and the merged list would differ from the cached one at each load although
        // nothing had changed.
        if (RawPayload payload = mergeCompliancePayload(local.rawPayload, held.rawPayload, true, now))
            held = held.copyWith(
                {.rawPayload = std::move(payload), .updatedAt = later(held.updatedAt, local.updatedAt)});
    }
    return merged;
}

// Compares aliases trimmed and in lower case but keeps the spelling that came first: existing
// ["Haus A"] with incoming [" haus a ", "Hof "] gives ["Haus A", "Hof"]. The existing aliases are
// kept exactly as they are, even if they repeat one another.
QStringList mergeAliases(const QStringList& existing, const QStringList& incoming) {
    QStringList merged = existing;
    QSet<QString> seen;
    for (const QString& alias : existing)
        seen.insert(alias.trimmed().toLower());
    for (const QString& alias : incoming) {
        const QString trimmed = alias.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed.toLower()))
            continue;
        seen.insert(trimmed.toLower());
        merged.append(trimmed);
    }
    return merged;
}

// An absent or empty incoming value leaves the existing one in place, so a sparse import does not
// blank out a fuller record. Aliases are joined rather than replaced, and an incoming payload
// takes the place of the existing one as a whole.
PropertyWebsiteRecord mergedImport(const PropertyWebsiteRecord& existing,
                                   const PropertyWebsiteRecord& incoming) {
    auto nonEmpty = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
    return existing.copyWith({.name = nonEmpty(incoming.name),
                              .aliases = mergeAliases(existing.aliases, incoming.aliases),
                              .sourceUrl = nonEmpty(incoming.sourceUrl),
                              .imageUrl = incoming.imageUrl ? nonEmpty(*incoming.imageUrl) : std::nullopt,
                              .address = incoming.address,
                              .latitude = incoming.latitude,
                              .longitude = incoming.longitude,
                              .rawPayload = incoming.rawPayload});
}

// The stored records, one per fingerprint, with the imported ones merged in by fingerprint and the
// new ones appended.
Records mergedImports(const Records& stored, const Records& imported) {
    Records merged;
    QHash<QString, qsizetype> positions;
    for (const PropertyWebsiteRecord& record : stored) {
        if (const auto found = positions.constFind(record.fingerprint); found != positions.cend()) {
            // Of stored copies with one fingerprint the last one wins, at the position of the
            // first.
            merged[*found] = record;
            continue;
        }
        positions.insert(record.fingerprint, merged.size());
        merged.append(record);
    }
    // Imports that share a new fingerprint are merged as well: the first is appended and its
    // position noted, and the second then finds it and goes through mergedImport.
    for (const PropertyWebsiteRecord& incoming : imported) {
        if (const auto found = positions.constFind(incoming.fingerprint); found != positions.cend()) {
            merged[*found] = mergedImport(merged[*found], incoming);
            continue;
        }
        positions.insert(incoming.fingerprint, merged.size());
        merged.append(incoming);
    }
    return merged;
}

// The signed-in user's companies: the session's company and its permitted ones.
Task<QStringList> sessionCompanies(std::shared_ptr<AuthProvider> auth) {
    auto reading = auth->currentSession();
    const AuthSessionPtr session = co_await std::move(reading);
    QStringList companies;
    if (!session)
        co_return companies;
    // The session's own company comes first, then the permitted ones in their order.
    // lookupTransferCodeLocally searches in this order, so it decides which company's record is
    // found first.
    for (const QString& companyId : QStringList{session->companyId()} + session->permittedCompanyIds())
        if (const QString trimmed = companyId.trimmed(); !trimmed.isEmpty() && !companies.contains(trimmed))
            companies.append(trimmed);
    co_return companies;
}

} // namespace

// The client may be null: methods that would go to the backend ask m_writes.client() first and
// otherwise work on the cache alone.
PropertyInventoryStore::PropertyInventoryStore(std::shared_ptr<PreferenceStore> preferences,
                                               std::shared_ptr<ApiClient> client, CompanyScope companyScope)
    : m_cache(std::move(preferences))
    , m_writes(std::move(client))
    , m_companyScope(std::move(companyScope)) {}

PropertyInventoryStore::~PropertyInventoryStore() = default;

// Makes a company's queue at its first use. The map holds it through a shared pointer, so the
// reference returned stays good when the map grows and moves its entries.
SerialQueue& PropertyInventoryStore::queueOf(const QString& companyId) {
    auto& queue = m_queues[companyId];
    if (!queue)
        queue = std::make_shared<SerialQueue>();
    return *queue;
}

// The job holds the store through self, since its turn may come after the caller has let go of the
// store. The other queued calls do the same.
Task<Records> PropertyInventoryStore::load(QString companyId) {
    return queueOf(companyId).run(
        [self = shared_from_this(), companyId] { return self->loadInTurn(companyId); });
}

Task<std::optional<Records>> PropertyInventoryStore::cachedRecords(QString companyId) {
    return queueOf(companyId).run(
        [self = shared_from_this(), companyId] { return self->cachedRecordsInTurn(companyId); });
}

Task<PropertyWebsiteRecord> PropertyInventoryStore::saveRecord(QString companyId,
                                                               PropertyWebsiteRecord record) {
    // A failed backend save does not throw here: the record is cached and returned all the same,
    // and the report of the failure is dropped. Callers that need it use
    // saveRecordReportingBackend.
    auto saving = saveRecordReportingBackend(std::move(companyId), std::move(record));
    SavedPropertyRecord saved = co_await std::move(saving);
    co_return std::move(saved.record);
}

Task<SavedPropertyRecord> PropertyInventoryStore::saveRecordReportingBackend(QString companyId,
                                                                             PropertyWebsiteRecord record) {
    return queueOf(companyId).run([self = shared_from_this(), companyId, record] {
        return self->saveRecordInTurn(companyId, record, UnsentRecord::keptInCache);
    });
}

Task<std::optional<SavedPropertyRecord>> PropertyInventoryStore::updateRecord(QString companyId,
                                                                              QString fingerprint,
                                                                              RecordChange change,
                                                                              LatestFrom from) {
    // Reading the latest copy, changing it and saving it happen in one turn, so another save
    // queued for the company cannot slip between the read and the write and be overwritten.
    return queueOf(companyId).run([self = shared_from_this(), companyId, fingerprint, change, from] {
        return self->updateRecordInTurn(companyId, fingerprint, change, from);
    });
}

Task<void> PropertyInventoryStore::deleteRecord(QString companyId, QString fingerprint) {
    return queueOf(companyId).run([self = shared_from_this(), companyId, fingerprint] {
        return self->deleteRecordInTurn(companyId, fingerprint);
    });
}

// The backend is not told. The write gives the cache a new generation, so the next load merges
// again and brings the record back if the backend still lists it.
Task<void> PropertyInventoryStore::removeFromCache(QString companyId, QString fingerprint) {
    return queueOf(companyId).run([self = shared_from_this(), companyId, fingerprint] {
        return self->removeFromCacheInTurn(companyId, fingerprint);
    });
}

Task<void> PropertyInventoryStore::clear(QString companyId) {
    return queueOf(companyId).run(
        [self = shared_from_this(), companyId] { return self->clearInTurn(companyId); });
}

Task<void> PropertyInventoryStore::mergeLocally(QString companyId, Records records) {
    return queueOf(companyId).run([self = shared_from_this(), companyId, records] {
        return self->mergeLocallyInTurn(companyId, records);
    });
}

// A successful load stores a null pointer for its company, so an entry alone does not mean a
// failure.
std::exception_ptr PropertyInventoryStore::loadFailure() const {
    for (const std::exception_ptr& failure : m_loadFailures)
        if (failure)
            return failure;
    return nullptr;
}

// Without this, the failure of a company that is no longer loaded would go on being reported, as
// only another load of that company replaces its entry.
void PropertyInventoryStore::keepLoadFailuresOf(const QStringList& companies) {
    m_loadFailures.removeIf([&](const auto& failure) { return !companies.contains(failure.key()); });
}

Task<std::optional<PropertyWebsiteRecord>> PropertyInventoryStore::findByTransferCode(QString code) {
    // This coroutine runs outside the queues, so it must keep the store alive itself across its
    // awaits.
    const auto self = shared_from_this();
    // The local lookup compares codes exactly, so what a user typed, such as " ab12 ", has to
    // become "AB12" first.
    code = code.trimmed().toUpper();
    if (code.isEmpty())
        co_return std::nullopt;
    if (m_writes.client()) {
        auto fetched = fetchRemoteByTransferCode(m_writes.client(), code);
        if (auto found = co_await std::move(fetched))
            co_return found;
    }
    auto local = lookupTransferCodeLocally(code);
    co_return co_await std::move(local);
}

// Fetches the backend's answer and the cached list, merges the two on a worker thread and writes
// the result only if it differs from the cache. A failed request or an unreadable answer does not
// fail the load: it is noted in m_loadFailures and the cached records are returned.
Task<Records> PropertyInventoryStore::loadInTurn(QString companyId) {
    const auto started = Clock::current().steadyNow();
    // The cache is read and decoded while the backend answers.
    auto reading = m_cache.read(companyId);
    std::optional<QByteArray> answer;
    if (m_writes.client()) {
        auto fetched = fetchRemoteList(m_writes.client(), companyId);
        RemoteList remote = co_await std::move(fetched);
        answer = std::move(remote.answer);
        // Stored after a success too, where it is null and so clears the failure of an earlier
        // load.
        m_loadFailures.insert(companyId, remote.failure);
    }
    CachedInventory cached = co_await std::move(reading);
    std::optional<MergedAnswer> merged;
    if (answer) {
        // The last digest counts only while the cache is as that merge left it. If the merge left
        // generation 7 and a save has since made it 8, the same answer must be merged again, so
        // the empty digest is passed, which matches none.
        const auto last = m_lastMerges.constFind(companyId);
        const QByteArray unchangedDigest =
            last != m_lastMerges.cend() && last->cacheGeneration == cached.generation ? last->answerDigest
                                                                                      : QByteArray();
        // Reading and merging thousands of records would hold up the UI thread.
        auto merging = runInBackground([answer = std::move(*answer), cached = cached.records,
                                        now = Timestamp::now(), unchangedDigest]() mutable {
            MergedAnswer result{.digest = digestOf(answer)};
            if (result.digest == unchangedDigest)
                return result;
            // Kept beside the merged list because forgetConfirmed must compare with the backend's
            // own copies, not with merged ones.
            result.remote = recordsOfAnswer(answer);
            result.merged =
                cached.isEmpty() ? *result.remote : mergeRemoteWithCache(*result.remote, cached, now);
            // An empty cache does not count as equal, even to an empty answer: it may stand for an
            // unreadable text, which only the write further down keeps aside.
            result.asCached = !cached.isEmpty() && std::ranges::equal(result.merged, cached, sameRecord);
            return result;
        });
        try {
            merged = co_await std::move(merging);
        } catch (...) {
            // The request itself succeeded, so its entry in m_loadFailures is null by now and is
            // replaced here.
            logFailure(fetchFailure, std::current_exception());
            m_loadFailures.insert(companyId, std::current_exception());
        }
    }
    if (!merged || !merged->remote) {
        // Without an answer, or with the one merged last into this very cache: the cache holds it.
        logLoad(merged ? "unchanged" : "cache", companyId, cached.records.size(), started);
        co_return cached.records;
    }
    // Taken now, because the cached records are given away before the log line needs it.
    const bool wasMerged = !cached.records.isEmpty();
    // Done before the early return below, so that confirmations are checked against each answer
    // that was decoded, whether or not the cache changes.
    forgetConfirmed(companyId, *merged->remote);
    // The exchange leaves the optional empty and hands the list over to be freed away from the UI
    // thread.
    releaseInBackground(*std::exchange(merged->remote, std::nullopt));
    if (merged->asCached) {
        // As at most starts: the cache holds the merged list already, and is not written again.
        releaseInBackground(std::move(merged->merged));
        // Nothing is written on this path, so the generation that was read still describes the
        // cache.
        m_lastMerges.insert(companyId,
                            LastMerge{.answerDigest = merged->digest, .cacheGeneration = cached.generation});
        logLoad("as-cached", companyId, cached.records.size(), started);
        co_return cached.records;
    }
    releaseInBackground(std::move(cached.records));
    auto written = m_cache.write(companyId, merged->merged, cached.unreadableText);
    co_await std::move(written);
    // Asked for after the write, which gave the cache a new generation; with the one read before,
    // the next load would not recognise an unchanged answer.
    m_lastMerges.insert(companyId, LastMerge{.answerDigest = merged->digest,
                                             .cacheGeneration = m_cache.generation(companyId)});
    logLoad(wasMerged ? "remote+cache-merge" : "remote", companyId, merged->merged.size(), started);
    co_return merged->merged;
}

// None stands for a company without a stored list, for an empty list and for an unreadable one
// alike; the unreadable text is left where it is.
Task<std::optional<Records>> PropertyInventoryStore::cachedRecordsInTurn(QString companyId) {
    auto reading = m_cache.read(companyId);
    CachedInventory cached = co_await std::move(reading);
    if (cached.unreadableText || cached.records.isEmpty())
        co_return std::nullopt;
    co_return std::move(cached.records);
}

void PropertyInventoryStore::forgetConfirmed(const QString& companyId, const Records& remote) {
    const auto confirmed = m_confirmed.find(companyId);
    if (confirmed == m_confirmed.end())
        return;
    // Points into remote instead of copying its records; the map is used only within this call.
    QHash<QString, const PropertyWebsiteRecord*> held;
    for (const PropertyWebsiteRecord& record : remote)
        held.insert(record.fingerprint, &record);
    // A record changed on the backend since it took ours must be sent again.
    confirmed->removeIf([&](const auto& entry) {
        // The backend's record is compared with the answer it gave, not with what was sent. Say S
        // was sent and R came back: while the backend lists R, saving S again needs no request;
        // once it lists something else, or nothing for that fingerprint, the entry goes and S is
        // sent. Entries without an answer go too, as there is nothing to compare.
        const PropertyWebsiteRecord* now = held.value(entry.key());
        return !now || !entry.value().answer || !sameRecord(*now, *entry.value().answer);
    });
}

// Sends the record unless the backend is known to hold it, merges the answer's compliance entries
// with the record's own, and caches the result. A backend failure is reported in the returned
// value; unsent decides whether the record is cached in spite of it.
Task<SavedPropertyRecord> PropertyInventoryStore::saveRecordInTurn(QString companyId,
                                                                   PropertyWebsiteRecord record,
                                                                   UnsentRecord unsent) {
    // Done first, so that the record compared with the confirmed one, the one sent and the one
    // cached carry the same picture.
    record = withDerivedImage(record);
    RemoteUpsert remote;
    if (m_writes.client()) {
        // A copy, not a reference, and value() adds no entry for a company or record that has
        // none.
        const auto confirmed = m_confirmed.value(companyId).value(record.fingerprint);
        if (confirmed.answer && sameRecord(confirmed.sent, record)) {
            // The backend's earlier answer stands in for a new one, so the merge and the cache
            // write below run as after a real request.
            remote.answer = confirmed.answer;
        } else {
            auto sent = upsertRemoteRecord(m_writes, record);
            remote = co_await std::move(sent);
            // After a failure it is unknown what the backend holds, since only the answer may have
            // been lost; without a confirmation the next save sends the record again.
            if (remote.failed)
                m_confirmed[companyId].remove(record.fingerprint);
            else
                m_confirmed[companyId].insert(record.fingerprint, Confirmed{record, remote.answer});
        }
    }
    if (remote.failed && unsent == UnsentRecord::leftOut)
        co_return SavedPropertyRecord{
            .record = std::move(record), .backendFailed = true, .backendFailure = remote.failure};
    std::optional<PropertyWebsiteRecord>& stored = remote.answer;
    if (stored) {
        // Here false is passed, unlike in a load: the record being saved may carry deletions the
        // backend has not marked yet, so the markers of both sides count.
        if (RawPayload payload =
                mergeCompliancePayload(record.rawPayload, stored->rawPayload, false, Timestamp::now()))
            stored = stored->copyWith(
                {.rawPayload = std::move(payload), .updatedAt = later(record.updatedAt, stored->updatedAt)});
        // From here on record is the backend's copy with the merged payload. If the backend gave
        // no record, the one passed in goes to the cache as it is.
        record = *std::move(stored);
    }
    // What the backend took needs no wait for the disk: later saves coalesce with this write.
    auto upserted = m_cache.upsert(companyId, record, !m_writes.client() || remote.failed);
    co_await std::move(upserted);
    co_return SavedPropertyRecord{
        .record = std::move(record), .backendFailed = remote.failed, .backendFailure = remote.failure};
}

// Finds the copy that a change should start from: the cached one or the one last confirmed for
// LatestFrom::cache, otherwise the backend's, with the cached one as a fallback. When the backend
// could not be read, unread is set and the record is only the cached copy, which must not be
// written back.
Task<PropertyInventoryStore::LatestCopy>
PropertyInventoryStore::latestCopyInTurn(QString companyId, QString fingerprint, LatestFrom from) {
    auto reading = m_cache.read(companyId);
    const CachedInventory cached = co_await std::move(reading);
    LatestCopy latest;
    if (const auto found =
            std::ranges::find(cached.records, fingerprint, &PropertyWebsiteRecord::fingerprint);
        found != cached.records.end())
        latest.record = *found;
    if (from == LatestFrom::cache) {
        // While the backend still holds what it took, the copy sent is the latest: the cached one has
        // entries of one identity folded into one, and writing that back would drop the others.
        if (const Confirmed confirmed = m_confirmed.value(companyId).value(fingerprint); confirmed.answer)
            latest.record = confirmed.sent;
        co_return latest;
    }
    // Without a backend the cached copy is the latest there is, so unread stays false and the
    // change may be saved.
    if (!m_writes.client())
        co_return latest;
    auto fetched = fetchRemoteList(m_writes.client(), companyId);
    RemoteList remote = co_await std::move(fetched);
    if (!remote.answer) {
        latest.unread = true;
        co_return latest;
    }
    // Reading thousands of records would hold up the UI thread.
    auto finding = runInBackground(
        [answer = std::move(*remote.answer), fingerprint] { return recordInAnswer(answer, fingerprint); });
    try {
        // A record the backend does not hold yet keeps the cached copy.
        if (std::optional<PropertyWebsiteRecord> held = co_await std::move(finding))
            latest.record = std::move(held);
    } catch (...) {
        logFailure(fetchFailure, std::current_exception());
        // An answer that cannot be read is treated like one that never came: the record may have
        // changed there without being seen.
        latest.unread = true;
    }
    co_return latest;
}

Task<std::optional<SavedPropertyRecord>> PropertyInventoryStore::updateRecordInTurn(QString companyId,
                                                                                    QString fingerprint,
                                                                                    RecordChange change,
                                                                                    LatestFrom from) {
    auto reading = latestCopyInTurn(companyId, fingerprint, from);
    const LatestCopy latest = co_await std::move(reading);
    // Called even when the backend could not be read, so that the caller still gets the changed
    // record along with the failure. The change receives no record when none was found, and may
    // return none to leave everything as it is.
    std::optional<PropertyWebsiteRecord> changed = change(latest.record);
    if (!changed)
        co_return std::nullopt;
    // Without the backend's copy a write could undo a change made elsewhere unseen: nothing is written.
    if (latest.unread)
        co_return SavedPropertyRecord{.record = withDerivedImage(*changed), .backendFailed = true};
    // The change was made on the backend's copy of now, whatever it took before: it is sent. A
    // change it does not take is not kept either: the cache shows what the backend holds.
    if (m_writes.client())
        m_confirmed[companyId].remove(fingerprint);
    // Called directly, within the same turn. leftOut matters only with a client; without one
    // nothing is sent, so nothing can fail and the change goes to the cache.
    auto saving = saveRecordInTurn(companyId, *std::move(changed), UnsentRecord::leftOut);
    co_return co_await std::move(saving);
}

Task<void> PropertyInventoryStore::deleteRecordInTurn(QString companyId, QString fingerprint) {
    // The backend deletes the fingerprint in every company: whatever it took must be sent anew.
    for (auto& confirmed : m_confirmed)
        confirmed.remove(fingerprint);
    // The backend goes first. If it fails, the exception leaves before the cache is touched, so
    // the record stays visible and can be deleted again; the confirmations dropped above merely
    // cost another send.
    if (m_writes.client()) {
        try {
            ApiRequest request{.path = propertiesPath + QLatin1Char('/') + pathSegment(fingerprint)};
            auto sent = m_writes.send(writeKinds::propertyRemove, std::move(request));
            co_await std::move(sent);
        } catch (...) {
            logFailure("Failed to delete remote property record", std::current_exception());
            throw;
        }
    }
    auto removed = removeFromCacheInTurn(companyId, fingerprint);
    co_await std::move(removed);
}

// Removes every cached copy with the fingerprint. The list is written even when none matched,
// which also keeps an unreadable text aside.
Task<void> PropertyInventoryStore::removeFromCacheInTurn(QString companyId, QString fingerprint) {
    auto reading = m_cache.read(companyId);
    CachedInventory cached = co_await std::move(reading);
    cached.records.removeIf(
        [&](const PropertyWebsiteRecord& record) { return record.fingerprint == fingerprint; });
    auto written = m_cache.write(companyId, cached.records, cached.unreadableText);
    co_await std::move(written);
}

// A backend that refuses keeps its records: its failure reaches the caller and the cache stays as
// it was, equal to what the backend still holds.
Task<void> PropertyInventoryStore::clearInTurn(QString companyId) {
    // Dropped before the request, so that even after a failed clear later saves are sent and not
    // taken as already held.
    m_confirmed.remove(companyId);
    if (m_writes.client()) {
        auto synced = syncRemote(m_writes, companyId);
        const Records answer = co_await std::move(synced);
        // Read only for its unreadable text, which the write must keep aside.
        auto reading = m_cache.read(companyId);
        const CachedInventory cached = co_await std::move(reading);
        // The answer replaces the list without a merge; merging would bring back the cached
        // records that were just cleared.
        auto written = m_cache.write(companyId, answer, cached.unreadableText);
        co_await std::move(written);
        co_return;
    }
    auto removed = m_cache.remove(companyId);
    co_await std::move(removed);
}

// Imported records are not sent from here. A later load keeps those the backend does not know, as
// mergeRemoteWithCache appends records found only in the cache.
Task<void> PropertyInventoryStore::mergeLocallyInTurn(QString companyId, Records records) {
    auto reading = m_cache.read(companyId);
    const CachedInventory cached = co_await std::move(reading);
    // An import of thousands of records would hold up the UI thread.
    auto merging =
        runInBackground([stored = cached.records, records] { return mergedImports(stored, records); });
    const Records merged = co_await std::move(merging);
    auto written = m_cache.write(companyId, merged, cached.unreadableText);
    co_await std::move(written);
}

// Expects the code trimmed and in upper case, as findByTransferCode passes it. Codes are not
// stored with the records, so each one is worked out from its fingerprint until one matches.
Task<std::optional<PropertyWebsiteRecord>> PropertyInventoryStore::lookupTransferCodeLocally(QString code) {
    auto scoped = m_companyScope();
    const QStringList companies = co_await std::move(scoped);
    for (const QString& companyId : companies) {
        auto reading = m_cache.read(companyId);
        const CachedInventory cached = co_await std::move(reading);
        for (const PropertyWebsiteRecord& record : cached.records)
            if (!record.fingerprint.isEmpty() && propertyTransferCode(record.fingerprint) == code)
                co_return record;
    }
    co_return std::nullopt;
}

const Provider<std::shared_ptr<PropertyInventoryStore>>
    propertyInventoryStoreProvider(QStringLiteral("propertyInventoryStoreProvider"), [](Ref& ref) {
        // The property API lives at the backend's own base URL.
        const bool remote = !ref.read(commitApiBaseUrlProvider).isEmpty();
        // An empty base URL gives a null client and so a store that works from the cache alone.
        // The session is read at each local lookup, not when the store is made, so the companies
        // searched follow the user signed in at that time.
        return std::make_shared<PropertyInventoryStore>(
            ref.read(preferenceStoreProvider), remote ? createCommitApiClient(ref) : nullptr,
            [auth = ref.read(authProvider)] { return sessionCompanies(auth); });
    });

} // namespace vemlok
