#pragma once

#include "shared/services/branding/branding_config_store.h"
#include "shared/services/network/write_path.h"

#include <QStringList>

namespace vemlok {

class ApiClient;
class PreferenceStore;

// Keeps the records on the backend when there is one, and always in a local list that serves as
// cache and fallback. A lookup of one record that the backend cannot answer falls back to the local
// list; a listing, a store or a delete the backend does not take fails, and leaves the local list as
// it was. The backend decides: what it deleted leaves the local list at the next lookup.
class CachedBrandingConfigStore final : public BrandingConfigStore {
public:
    // A null client means there is no backend.
    CachedBrandingConfigStore(std::shared_ptr<ApiClient> client,
                              std::shared_ptr<PreferenceStore> preferences);
    ~CachedBrandingConfigStore() override;

    Task<std::optional<BrandingSourceConfig>> load(QString companyId) override;
    Task<QList<BrandingSourceConfig>> loadAll() override;
    Task<void> upsert(BrandingSourceConfig config) override;
    Task<void> remove(QString companyId) override;

private:
    struct RemoteLookup;

    Task<RemoteLookup> fetchRemote(QString companyId);
    Task<QList<BrandingSourceConfig>> fetchRemoteAll();
    Task<std::optional<BrandingSourceConfig>> upsertRemote(BrandingSourceConfig config);
    Task<void> deleteRemote(QString companyId);
    Task<QList<BrandingSourceConfig>> loadLocal();
    Task<void> saveLocal(QList<BrandingSourceConfig> configs);
    Task<void> mergeLocal(BrandingSourceConfig config);
    Task<std::optional<BrandingSourceConfig>> loadLocalRecord(QString companyId);
    Task<void> removeLocal(QString companyId);
    Task<QStringList> unsentCompanies();
    Task<void> markUnsent(QString companyId, bool unsent);

    // Its client is null when there is no backend.
    WritePath m_writes;
    std::shared_ptr<PreferenceStore> m_preferences;
};

} // namespace vemlok
