#pragma once

#include "core/providers/provider.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>

#include <memory>

namespace vemlok {

class ApiClient;
class PreferenceStore;
template <typename T>
class Task;

// The rentable units the backend knows for a company, read-only here. A backend answer replaces
// the company's cache under "vq_unit_inventory_<companyId>"; without one the cache answers.
// Neither backend nor cache failures reach the caller, only those of the preference store.
class UnitInventoryStore final {
public:
    // Without a client the store never calls a backend.
    UnitInventoryStore(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<ApiClient> client);

    Task<QList<UnitInventoryRecordModel>> load(QString companyId);

private:
    std::shared_ptr<PreferenceStore> m_preferences;
    std::shared_ptr<ApiClient> m_client;
};

// The one store of the run: with the backend when a backend base URL is set.
extern const Provider<std::shared_ptr<UnitInventoryStore>> unitInventoryStoreProvider;

} // namespace vemlok
