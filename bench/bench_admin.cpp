// The administration screens over large data: the console's periodic inventory reload with 5
// companies of 2,000 properties and 500 users, and typing into the master's company search over
// 5,000 companies. The figure that matters is the longest stall of the UI thread; it must stay under
// one frame (16 ms). The reload must keep the typed text and the scroll position.

#include "await.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "failure_skipping.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/fake_backend.h"
#include "no_branding_store.h"
#include "presentation/features/admin/master/master_admin_screen.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/unit_inventory_provider.h"
#include "presentation/widgets/text_field.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/branding/branding_config_store.h"
#include "synthetic_inventory.h"
#include "typing_stall.h"
#include "user_data_sandbox.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace vemlok;
using bench::runEvents;
using bench::runEventsUntil;

// Spreads 10,000 properties over five companies by i % 5, which gives each 2,000. The category
// follows i % 2, so every company holds both kinds in equal number: properties 0 and 5 both belong
// to bolag-0, the first with radon and the second with ovk.
QList<PropertyWebsiteRecord> fiveCompanies() {
    QList<PropertyWebsiteRecord> records = bench::syntheticInventory(10'000);
    for (int i = 0; i < records.size(); ++i) {
        records[i].companyId = QStringLiteral("bolag-%1").arg(i % 5);
        records[i].rawPayload = makeRawPayload(
            nlohmann::ordered_json{{"complianceEntries", {{{"categoryId", i % 2 ? "ovk" : "radon"}}}}});
    }
    return records;
}

void BM_AdminConsoleInventoryReloadStall(benchmark::State& state) {
    // Locals are destroyed in reverse order, so the window and the container declared further down
    // are gone before the backend and the folder they use.
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    test::FakeBackend backend;
    auto& accounts = backend.state<test::AccountsState>();
    // The same i % 5 split as for the properties puts 100 users in each company.
    for (int i = 0; i < 500; ++i)
        accounts.addAccount({.userId = QStringLiteral("u%1").arg(i),
                             .email = QStringLiteral("user%1@bolag.se").arg(i),
                             .displayName = QStringLiteral("Användare %1").arg(i),
                             .roleName = QStringLiteral("fastighetsskotare"),
                             .companyId = QStringLiteral("bolag-%1").arg(i % 5)});
    const auto preferences = std::make_shared<PreferenceStore>(folder.path());
    const QString token = backend.state<test::SessionTokens>().issue(QStringLiteral("u0"));
    // The token is stored in protected form and awaited before the container exists, so the screen
    // starts with a session already in place.
    test::awaitResult(preferences->setString(QString(authTokenPreferenceKey), dpapiProtect(token)));
    // Generated once and captured by the override below. A reload then gets the finished list at
    // once, and neither generating nor fetching it counts towards the stall.
    const QList<PropertyWebsiteRecord> inventory = fiveCompanies();
    ProviderContainer container(
        {preferenceStoreProvider.overrideWithValue(preferences),
         commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
         propertyInventoryProvider.overrideWith([inventory](Ref&) { return makeReadyTask(inventory); }),
         unitInventoryProvider.overrideWith(
             [](Ref&) { return makeReadyTask(QList<UnitInventoryRecordModel>()); })});
    QStringList companies;
    for (int i = 0; i < 5; ++i)
        companies.append(QStringLiteral("bolag-%1").arg(i));
    // The role is set by hand before the screen is built, so the console starts as an
    // administrator of all five companies. The first of them, bolag-0, is also the company of u0,
    // whose token was issued above.
    container.read(rbacProvider.notifier())
        ->setState(std::make_shared<const RbacContext>(
            RbacContext{.role = Role::admin, .companyId = companies.first(), .companyIds = companies}));
    ProviderScope window(container);
    auto* screen = new AdminUsersScreen(container);
    window.setChild(screen);
    window.resize(1200, 900);
    window.show();
    if (!runEventsUntil([screen] { return screen->hasStartedUp(); }, 60000))
        state.SkipWithError("the console did not start");
    // Both widgets are looked up by object name, so a rename in the screen has to be followed
    // here.
    auto* email = screen->findChild<TextField*>(QStringLiteral("newUserEmail"));
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("adminConsoleScroll"));
    email->setText(QStringLiteral("halvfärdig@"));
    // Lets pending layout work run first, since the scroll position below is derived from the
    // bar's maximum.
    runEvents(100);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    // Read back rather than computed, because the scroll bar may clamp what it is given; this is
    // the value each reload must preserve.
    const int scrolled = scroll->verticalScrollBar()->value();
    qint64 longest = 0;
    bool kept = true;
    // The inventory reloads, and within the period the console's own user and company stores too.
    for (auto _ : state) {
        // The probe has to exist before the invalidation to see the start of the reload, and a new
        // one per iteration keeps the rounds apart.
        bench::StallProbe probe;
        container.invalidate(propertyInventoryProvider);
        // The wait has a fixed length, so the time per iteration says little about the console;
        // the result is in the counters.
        runEvents(5500);
        longest = std::max(longest, probe.longestMs());
        // Once false it stays false, so a single round that loses the text or the position shows
        // in the counter.
        kept = kept && email->text() == QStringLiteral("halvfärdig@") &&
               scroll->verticalScrollBar()->value() == scrolled;
    }
    state.counters["longest_stall_ms"] = double(longest);
    state.counters["kept_text_and_scroll"] = kept ? 1 : 0;
}
// Two fixed rounds, as repeating a fixed wait more often would not sharpen the timing.
VEMLOK_BENCHMARK(BM_AdminConsoleInventoryReloadStall)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MasterCompanySearchTypingStall(benchmark::State& state) {
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    test::FakeBackend backend;
    // The companies are in the backend before the screen is created, so its first load already
    // finds them all.
    for (int i = 0; i < int(state.range(0)); ++i)
        backend.state<test::CompaniesState>().put(
            nlohmann::ordered_json{{"id", QStringLiteral("bolag_%1").arg(i).toStdString()},
                                   {"name", QStringLiteral("Fastighetsbolaget %1 AB").arg(i).toStdString()}});
    ProviderContainer container(
        {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(folder.path())),
         commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())});
    ProviderScope window(container);
    auto* screen = new MasterAdminScreen(container);
    window.setChild(screen);
    window.resize(1280, 900);
    window.show();
    // Typing may start only after the load, or the search would run over a list that is not yet
    // filled.
    if (!runEventsUntil([screen] { return !screen->isLoading(); }, 60000))
        state.SkipWithError("the companies did not load");
    runEvents(200);
    state.counters["companies"] = double(state.range(0));
    // Taken as part of a name, the text narrows step by step: "bolaget 4" occurs in 1,111 of the
    // 5,000 names, "bolaget 43" in 111, "bolaget 432" in 11 and the full text in one. The early
    // keystrokes thus leave the longest lists.
    bench::measureTypingStall(state,
                              screen->findChild<TextField*>(QStringLiteral("companySearch"))->lineEdit(),
                              QStringLiteral("bolaget 4321"));
}
// The count must stay above 4321 for the typed company to exist.
VEMLOK_BENCHMARK(BM_MasterCompanySearchTypingStall)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
