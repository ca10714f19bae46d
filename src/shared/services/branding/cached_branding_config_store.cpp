#include "shared/services/branding/cached_branding_config_store.h"

#include "core/async/task.h"
#include "core/error.h"
#include "core/json/json_reader.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "shared/services/branding/branding_source_config.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QString localListKey = QStringLiteral("vq_branding_sources");

} // namespace

CachedBrandingConfigStore::CachedBrandingConfigStore(std::shared_ptr<ApiClient> client,
                                                     std::shared_ptr<PreferenceStore> preferences)
    : m_client(std::move(client))
    , m_preferences(std::move(preferences)) {}

CachedBrandingConfigStore::~CachedBrandingConfigStore() = default;

Task<std::optional<BrandingSourceConfig>> CachedBrandingConfigStore::load(QString companyId) {
    const QList<BrandingSourceConfig> local = co_await loadLocal();
    for (const BrandingSourceConfig& config : local) {
        if (config.companyId == companyId)
            co_return config;
    }
    co_return std::nullopt;
}

Task<QList<BrandingSourceConfig>> CachedBrandingConfigStore::loadAll() {
    return loadLocal();
}

Task<void> CachedBrandingConfigStore::upsert(BrandingSourceConfig config) {
    return mergeLocal(std::move(config));
}

Task<void> CachedBrandingConfigStore::remove(QString companyId) {
    QList<BrandingSourceConfig> local = co_await loadLocal();
    local.removeIf(
        [&companyId](const BrandingSourceConfig& config) { return config.companyId == companyId; });
    co_await saveLocal(local);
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
    Json list = Json::array();
    for (const BrandingSourceConfig& config : configs)
        list.push_back(config.toJson());
    return m_preferences->setString(localListKey, QString::fromUtf8(dumpJson(list)));
}

Task<void> CachedBrandingConfigStore::mergeLocal(BrandingSourceConfig config) {
    QList<BrandingSourceConfig> local = co_await loadLocal();
    const auto same = std::find_if(local.begin(), local.end(), [&config](const BrandingSourceConfig& stored) {
        return stored.companyId == config.companyId;
    });
    if (same != local.end())
        *same = config;
    else
        local += config;
    co_await saveLocal(local);
}

const Provider<std::shared_ptr<BrandingConfigStore>> brandingConfigStoreProvider(
    QStringLiteral("brandingConfigStoreProvider"), [](Ref& ref) -> std::shared_ptr<BrandingConfigStore> {
        return std::make_shared<CachedBrandingConfigStore>(nullptr, ref.read(preferenceStoreProvider));
    });

} // namespace vemlok
