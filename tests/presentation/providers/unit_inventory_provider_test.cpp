/*
 * Checks which units the inventory provider hands to a user whose role covers more than one
 * company. The unit store reads lists planted as text in preferences in a temporary folder, and
 * the container gets that store together with a branding store that gives the same answer to
 * whoever asks. Once the role context is set, the provider's future is awaited, and the
 * identifiers must come out company by company with repeats dropped.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "core/providers/provider_container.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/unit_inventory_provider.h"
#include "presentation/theming/branding_controller.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "shared/services/branding/branding_source_config.h"
#include "shared/services/property/unit_inventory_store.h"
#include "test_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using test::awaitResult;

// Ignores the company asked for and names "brand" as the source, so the scope gains a company that
// the role context does not list.
class BrandOfEveryCompany final : public BrandingConfigStore {
public:
    Task<std::optional<BrandingSourceConfig>> load(QString) override {
        return makeReadyTask(
            std::optional(BrandingSourceConfig{.companyId = "brand", .websiteUrl = "https://brand.se"}));
    }
    Task<QList<BrandingSourceConfig>> loadAll() override {
        return makeReadyTask(QList<BrandingSourceConfig>());
    }
    Task<void> upsert(BrandingSourceConfig) override { return makeReadyTask(); }
    Task<void> remove(QString) override { return makeReadyTask(); }
};

TEST(UnitInventoryProviderTest, EvenAnAuthorityUserGetsTheUnitsOfEveryCompanyInScopeEachOnce) {
    test::TestClock clock;
    QTemporaryDir folder;
    auto preferences = std::make_shared<PreferenceStore>(folder.path());
    // Company A holds fingerprint u1 twice and company B holds it too. The expected list keeps A1
    // and drops "A1 igen", yet keeps B1, so a repeat is judged within one company and the first
    // unit wins.
    const std::pair<const char*, const char*> caches[] = {
        {"A", R"([{"fingerprint":"u1","companyId":"A","unitIdentifier":"A1"},)"
              R"({"fingerprint":"u1","companyId":"A","unitIdentifier":"A1 igen"}])"},
        {"B", R"([{"fingerprint":"u1","companyId":"B","unitIdentifier":"B1"}])"},
        {"brand", R"([{"fingerprint":"u9","companyId":"brand","unitIdentifier":"Brand 9"}])"},
    };
    for (const auto& [company, text] : caches)
        awaitResult(
            preferences->setString(QLatin1String("vq_unit_inventory_") + company, QString::fromUtf8(text)));
    ProviderContainer container{
        {unitInventoryStoreProvider.overrideWithValue(
             std::make_shared<UnitInventoryStore>(preferences, nullptr)),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<BrandOfEveryCompany>()),
         brandingImportServiceProvider.overrideWithValue(nullptr)}};

    // The context names A as the user's own company and B as a further one. Brand 9 belongs to
    // neither, so it can only arrive through the branding configuration.
    container.read(rbacProvider.notifier())
        ->setState(std::make_shared<const RbacContext>(RbacContext{
            .role = Role::myndighet, .companyId = "A", .companyIds = {"B"}, .permittedPropertyIds = {}}));
    clock.advance(0ms);
    QStringList identifiers;
    for (const UnitInventoryRecordModel& unit : awaitResult(container.read(unitInventoryProvider.future())))
        identifiers.append(unit.unitIdentifier);
    EXPECT_EQ(identifiers, QStringList({"A1", "B1", "Brand 9"}));
}

} // namespace
} // namespace vemlok
