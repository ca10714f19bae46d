#pragma once

#include "core/providers/provider.h"
#include "shared/services/ingestion/ingestion_models.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

class ApiClient;
class PreferenceStore;
class PropertyInventoryStore;
struct WriteKind;
template <typename T>
class Task;

// Lists, creates, updates, auto-configures and runs a company's ingestion sources on the backend,
// uploads data files, and keeps a copy of the sources per company in the preference store. Failures
// of the calls that change something reach the caller in the server's words when it gave any; the
// listing falls back to the local copy.
class IngestionSourceStore final {
public:
    // `remote` tells whether a backend is in use; the calls that need one fail at once without it.
    // Uploaded records are merged into the local inventory through `inventory`.
    IngestionSourceStore(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<ApiClient> client,
                         bool remote, std::shared_ptr<PropertyInventoryStore> inventory);
    ~IngestionSourceStore();

    // Never fails: the backend's list (which then replaces the local copy), else the local copy.
    Task<QList<IngestionSourceRecordModel>> listSources(QString companyId);
    // Each returns none for an answer without a body.
    Task<std::optional<IngestionSourceRecordModel>> createSource(IngestionSourcePayload payload);
    Task<std::optional<IngestionSourceRecordModel>> updateSource(QString id, IngestionSourcePayload payload);
    // The backend's run report, an open object; null for an empty answer.
    Task<RawPayload> runSourceNow(QString id);
    Task<std::optional<IngestionAutoConfigResultModel>> autoConfigureSource(QString companyId, QString url);
    // An empty format is not sent. The records of the answer are merged into the local inventory,
    // none of them when one cannot be read; a failure of that merge is logged and does not fail the
    // upload.
    Task<std::optional<IngestionUploadResult>> uploadDataFile(QByteArray bytes, QString companyId,
                                                              QString filename, QString format = {});

private:
    Task<std::optional<QList<IngestionSourceRecordModel>>> fetchRemote(QString companyId);
    // `kind` is one of the write kinds, which live for the whole run.
    Task<std::optional<IngestionSourceRecordModel>> storeSource(const WriteKind& kind, QString path,
                                                                nlohmann::ordered_json body, QString failure);
    Task<QList<IngestionSourceRecordModel>> loadCache(std::optional<QString> companyId);
    Task<void> saveCache(QList<IngestionSourceRecordModel> sources);
    Task<void> mergeCache(IngestionSourceRecordModel source);
    Task<void> mergeUploadedRecords(QString companyId, QList<PropertyWebsiteRecord> properties);
    void requireRemote(const char* message) const;

    std::shared_ptr<PreferenceStore> m_preferences;
    std::shared_ptr<ApiClient> m_client;
    bool m_remote;
    std::shared_ptr<PropertyInventoryStore> m_inventory;
};

// The one store of the run, with the backend when a backend base URL is set.
extern const Provider<std::shared_ptr<IngestionSourceStore>> ingestionSourceStoreProvider;

} // namespace vemlok
