#pragma once

#include "core/providers/provider.h"
#include "shared/services/network/write_path.h"
#include "shared/services/property/property_inventory_cache.h"
#include "shared/services/property/property_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vemlok {

class ApiClient;
class PreferenceStore;
class SerialQueue;
template <typename T>
class Task;

// A record as the store keeps it after a save.
struct SavedPropertyRecord final {
    PropertyWebsiteRecord record;
    // A backend is in use and the request failed: only the local cache holds the record.
    bool backendFailed = false;
    // What the backend answered when it turned the write down; none when no answer came.
    std::exception_ptr backendFailure;
};

// The one reader and writer of property records. Each company's records live in its cache in the
// preference store; with a backend they are mirrored to the backend's property endpoints, and a
// load merges the backend's copy with the cached one record by record and compliance entry by
// compliance entry. Backend failures are logged and the cache answers instead; failures of the
// preference store reach the caller.
//
// The changes of one company's cache run one after another, so that a reload and a save that
// overlap never lose each other's records. A reload whose answer is the one last merged, over a
// cache unchanged since, merges and writes nothing and gives the records of that merge. A save
// whose record is the one the backend last took, unchanged on the backend since, is not sent
// again. A save that the backend took does not wait for the cache to reach the disk, so that
// the disk writes of saves in a row coalesce; one that only the cache holds waits for the disk.
class PropertyInventoryStore final : public std::enable_shared_from_this<PropertyInventoryStore> {
public:
    // The companies whose caches the local transfer-code lookup may search.
    using CompanyScope = std::function<Task<QStringList>()>;

    // Without a client the store never calls a backend.
    PropertyInventoryStore(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<ApiClient> client,
                           CompanyScope companyScope);
    ~PropertyInventoryStore();

    // The company's records: the backend's merged with the cache (which the result replaces), or
    // the cache alone without a backend answer.
    Task<QList<PropertyWebsiteRecord>> load(QString companyId);
    // The company's cached records as they are, without asking the backend; none when the cache
    // holds none or cannot be read. What a first view shows while the load runs.
    Task<std::optional<QList<PropertyWebsiteRecord>>> cachedRecords(QString companyId);
    // The record as stored: the backend's answer with the record's compliance entries merged in,
    // or the record itself without one. Either way it replaces the cached record with its
    // fingerprint, or joins the end of the cache.
    Task<PropertyWebsiteRecord> saveRecord(QString companyId, PropertyWebsiteRecord record);
    // The same, telling the caller whether the backend could not take the record, so that it can
    // say the record is kept on this computer only.
    Task<SavedPropertyRecord> saveRecordReportingBackend(QString companyId, PropertyWebsiteRecord record);
    // Gives the change the latest copy of the record with the fingerprint and saves what the change
    // returns, in the company's turn: no other save of the company comes between the read and the
    // save, so that writers that each apply their own change never undo one another, here or on
    // another computer. With a backend the latest copy is the backend's, read just before the write
    // (the cached one for a record the backend does not hold yet), and a change the backend did not
    // take is neither written nor kept in the cache: `backendFailed` tells it, with the record as it
    // would have been. Without a backend the cached copy (none when the company has none) is changed.
    // Saves nothing and gives none when the change returns none; what the change throws reaches
    // the caller and nothing is saved.
    // A writer that checks each value it changes against the value it read (the compliance pass,
    // which writes many records in a row) may take the cached copy as the latest instead, so that
    // its writes do not each read the company's whole list from the backend.
    using RecordChange = std::function<std::optional<PropertyWebsiteRecord>(
        const std::optional<PropertyWebsiteRecord>& latest)>;
    enum class LatestFrom { backend, cache };
    Task<std::optional<SavedPropertyRecord>> updateRecord(QString companyId, QString fingerprint,
                                                          RecordChange change,
                                                          LatestFrom from = LatestFrom::backend);
    // Deletes the record on the backend, then every cached record with the fingerprint. A failure
    // of the backend reaches the caller and leaves the cache as it was.
    Task<void> deleteRecord(QString companyId, QString fingerprint);
    // Removes every cached record with the fingerprint; never calls the backend.
    Task<void> removeFromCache(QString companyId, QString fingerprint);
    // Empties the company's list on the backend and takes its answer as the cache; without an
    // answer removes the cache.
    Task<void> clear(QString companyId);
    // Merges imported records into the cache without calling the backend: new fingerprints join
    // the end, known ones take the incoming values that are present.
    Task<void> mergeLocally(QString companyId, QList<PropertyWebsiteRecord> records);
    // The record whose transfer code is the code (trimmed, any case): the backend's answer, else
    // the first match in the caches of the companies in scope.
    Task<std::optional<PropertyWebsiteRecord>> findByTransferCode(QString code);
    // Why the backend could not give the records at the last load of a company whose load failed
    // so (the cache answered instead); none when every company's last load reached the backend.
    std::exception_ptr loadFailure() const;
    // Forgets the failures of companies beyond these: loaded under an earlier access (before a
    // sign-out, say), they tell nothing of the lists shown now.
    void keepLoadFailuresOf(const QStringList& companies);

private:
    SerialQueue& queueOf(const QString& companyId);

    Task<QList<PropertyWebsiteRecord>> loadInTurn(QString companyId);
    Task<std::optional<QList<PropertyWebsiteRecord>>> cachedRecordsInTurn(QString companyId);
    // What becomes of a record the backend did not take.
    enum class UnsentRecord { keptInCache, leftOut };
    Task<SavedPropertyRecord> saveRecordInTurn(QString companyId, PropertyWebsiteRecord record,
                                               UnsentRecord unsent);
    struct LatestCopy {
        std::optional<PropertyWebsiteRecord> record;
        bool unread = false; // the backend's list could not be read
    };
    Task<LatestCopy> latestCopyInTurn(QString companyId, QString fingerprint, LatestFrom from);
    Task<std::optional<SavedPropertyRecord>> updateRecordInTurn(QString companyId, QString fingerprint,
                                                                RecordChange change, LatestFrom from);
    Task<void> deleteRecordInTurn(QString companyId, QString fingerprint);
    Task<void> removeFromCacheInTurn(QString companyId, QString fingerprint);
    Task<void> clearInTurn(QString companyId);
    Task<void> mergeLocallyInTurn(QString companyId, QList<PropertyWebsiteRecord> records);
    Task<std::optional<PropertyWebsiteRecord>> lookupTransferCodeLocally(QString code);

    // The last merge of a company: the digest of the backend's answer and the cache it gave.
    struct LastMerge {
        QByteArray answerDigest;
        quint64 cacheGeneration = 0;
    };
    // A record the backend took: the body sent and the backend's answer to it.
    struct Confirmed {
        PropertyWebsiteRecord sent;
        std::optional<PropertyWebsiteRecord> answer;
    };
    void forgetConfirmed(const QString& companyId, const QList<PropertyWebsiteRecord>& remote);

    PropertyInventoryCache m_cache;
    // Its client is null without a backend.
    WritePath m_writes;
    CompanyScope m_companyScope;
    QHash<QString, std::shared_ptr<SerialQueue>> m_queues;
    QHash<QString, std::exception_ptr> m_loadFailures;
    QHash<QString, LastMerge> m_lastMerges;
    // By company, then fingerprint.
    QHash<QString, QHash<QString, Confirmed>> m_confirmed;
};

// The one store of the run: with the backend when a backend base URL is set. Its transfer-code
// lookup searches the caches of the signed-in user's companies.
extern const Provider<std::shared_ptr<PropertyInventoryStore>> propertyInventoryStoreProvider;

} // namespace vemlok
