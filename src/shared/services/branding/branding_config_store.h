#pragma once

#include "core/providers/provider.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

struct BrandingSourceConfig;
template <typename T>
class Task;

// Keeps one branding record per company.
class BrandingConfigStore {
public:
    virtual ~BrandingConfigStore() = default;

    virtual Task<std::optional<BrandingSourceConfig>> load(QString companyId) = 0;
    // Fails when the list cannot be had, rather than giving an empty one.
    virtual Task<QList<BrandingSourceConfig>> loadAll() = 0;
    // Stores the record, replacing the company's earlier one; fails when it was not stored.
    virtual Task<void> upsert(BrandingSourceConfig config) = 0;
    // Fails when the record was not removed.
    virtual Task<void> remove(QString companyId) = 0;
};

// The one branding store of the run.
extern const Provider<std::shared_ptr<BrandingConfigStore>> brandingConfigStoreProvider;

} // namespace vemlok
