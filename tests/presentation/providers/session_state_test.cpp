/*
 * Follows the company scope and the session state of one container through sign-in, branding
 * changes and clearing. A context assigned to rbacProvider leads to a branding load for its active
 * company, and the scope is computed from both. The branding work runs on the test clock, so a
 * test has to advance it before it reads a result.
 */
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/providers/company_scope_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/providers/session_reset.h"
#include "presentation/theming/branding_controller.h"
#include "qt_printers.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "shared/services/branding/branding_source_config.h"
#include "test_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

class OneRecordStore final : public BrandingConfigStore {
public:
    // Echoes the id asked for, so the branding loaded for a user belongs to the active company and
    // adds no further id to the scope.
    Task<std::optional<BrandingSourceConfig>> load(QString companyId) override {
        return makeReadyTask(std::optional(BrandingSourceConfig{.companyId = companyId,
                                                                .companyName = companyId,
                                                                .websiteUrl = {},
                                                                .paletteHex = {"#123456"},
                                                                .logoUrl = "logo.png",
                                                                .lastFetched = std::nullopt}));
    }
    Task<QList<BrandingSourceConfig>> loadAll() override {
        return makeReadyTask(QList<BrandingSourceConfig>());
    }
    Task<void> upsert(BrandingSourceConfig) override { return makeReadyTask(); }
    Task<void> remove(QString) override { return makeReadyTask(); }
};

class NoImport final : public BrandingImportService {
public:
    Task<BrandingImportResult> fromWebsite(QString, std::stop_token) override {
        return makeReadyTask(BrandingImportResult{});
    }
};

RbacContextPtr contextOf(Role role, QString companyId, QStringList companyIds) {
    return std::make_shared<const RbacContext>(RbacContext{.role = role,
                                                           .companyId = std::move(companyId),
                                                           .companyIds = std::move(companyIds),
                                                           .permittedPropertyIds = {}});
}

class SessionStateTest : public ::testing::Test {
protected:
    // The provider hands out a pointer to the list, so it is copied out here and compared by
    // content.
    QStringList scope() { return *m_container.read(companyScopeProvider); }
    void setContext(RbacContextPtr context) {
        m_container.read(rbacProvider.notifier())->setState(std::move(context));
        // Lets the branding load for the new context finish, so the scope is not read with the
        // previous company's branding still in force.
        m_clock.advance(0ms);
    }

    test::TestClock m_clock;
    ProviderContainer m_container{
        {brandingConfigStoreProvider.overrideWithValue(std::make_shared<OneRecordStore>()),
         brandingImportServiceProvider.overrideWithValue(std::make_shared<NoImport>())}};
};

TEST_F(SessionStateTest, CompanyScopeFollowsTheContextAndTheBranding) {
    setContext(contextOf(Role::forvaltare, "A", {"B", "C"}));
    EXPECT_EQ(scope(), QStringList({"A", "B", "C"}));

    const auto controller = m_container.read(brandingStateProvider.notifier());
    // Saving puts D's branding in force though A is the active company, which adds D at the end of
    // the scope. The task is detached rather than awaited; the zero advance below runs it.
    controller->saveSource({.companyId = "D", .companyName = "D", .paletteHex = {"#123456"}}).detach();
    m_clock.advance(0ms);
    EXPECT_EQ(scope(), QStringList({"A", "B", "C", "D"}));

    // The next reload brings the active company's branding back.
    m_clock.advance(60s);
    EXPECT_EQ(scope(), QStringList({"A", "B", "C"}));

    // The permitted B and C are still in the context, but an authority's scope leaves them out.
    setContext(contextOf(Role::myndighet, "A", {"B", "C"}));
    EXPECT_EQ(scope(), QStringList({"A"}));
}

TEST_F(SessionStateTest, EveryNewBrandingStateRecomputesTheScope) {
    setContext(contextOf(Role::forvaltare, "A", {}));
    int recomputed = 0;
    const auto subscription =
        m_container.listen(companyScopeProvider, [&recomputed](const CompanyScope&) { ++recomputed; });
    // Each 60 s reload publishes a new branding state. Its company is A both times and the scope
    // stays the same, yet listeners are told once per reload, hence 2. A listener must not take a
    // call to mean that the ids differ.
    m_clock.advance(60s);
    m_clock.advance(60s);
    EXPECT_EQ(recomputed, 2);
}

TEST_F(SessionStateTest, ClearingLeavesNothingForTheNextUser) {
    setContext(contextOf(Role::forvaltare, "A", {}));
    const auto session = m_container.read(sessionContextProvider.notifier());
    session->setProperty("p1");
    session->setUnit("u1");
    // Makes sure there is a branding to clear; otherwise the comparison with the empty state below
    // would hold without any reset.
    ASSERT_EQ(m_container.read(brandingStateProvider).companyId, "A");

    clearSessionScopedState(m_container);

    EXPECT_EQ(m_container.read(sessionContextProvider), SessionContextState{});
    EXPECT_EQ(m_container.read(brandingStateProvider), BrandingState{});
    // The notifier keeps a company id besides the published state, and it has to be forgotten too.
    EXPECT_EQ(m_container.read(brandingStateProvider.notifier())->currentCompanyId(), std::nullopt);
    // Clearing leaves the user context alone, so the scope still holds its active company, A.
    // Signing out therefore also takes an assignment to rbacProvider.
    EXPECT_EQ(scope(), QStringList({"A"}));
}

} // namespace
} // namespace vemlok
