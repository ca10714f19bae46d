#pragma once

#include "core/async/task.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_source_config.h"

namespace vemlok::test {

// A branding store in which no company has a record. It answers at once, so no load started by
// the branding state outlives the test's container.
class NoBrandingStore final : public BrandingConfigStore {
public:
    Task<std::optional<BrandingSourceConfig>> load(QString) override {
        return makeReadyTask(std::optional<BrandingSourceConfig>());
    }
    Task<QList<BrandingSourceConfig>> loadAll() override {
        return makeReadyTask(QList<BrandingSourceConfig>());
    }
    Task<void> upsert(BrandingSourceConfig) override { return makeReadyTask(); }
    Task<void> remove(QString) override { return makeReadyTask(); }
};

} // namespace vemlok::test
