// The document import review with 400 records and every record card open: one edit of one record's
// text must not hold up the UI thread for more than a frame (16 ms), since only that record's row,
// its card and the counts change.

#include "await.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "failure_skipping.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/fake_backend.h"
#include "no_branding_store.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/document_import/document_import_section.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/unit_inventory_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/branding/branding_config_store.h"
#include "stall_probe.h"
#include "synthetic_inventory.h"
#include "user_data_sandbox.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace vemlok;
using bench::runEvents;
using bench::runEventsUntil;
using Json = nlohmann::ordered_json;

// Sets the size of the inventory and of the analysis answer alike; the waits below look for
// exactly this count.
constexpr int recordCount = 400;

// One OVK protocol per property of the company, named and addressed as the inventory has them, so
// that every record is paired.
Json analysisOf(const QList<PropertyWebsiteRecord>& inventory) {
    Json previews = Json::array();
    for (int i = 0; i < recordCount; ++i) {
        // Indexed without a check, so the inventory must hold at least recordCount properties.
        const PropertyWebsiteRecord& property = inventory[i];
        // Both the address and its street may be missing; either case gives an empty street
        // instead of reading an empty optional.
        const QString street =
            property.address && property.address->street ? *property.address->street : QString();
        // Each inner pair of braces makes a key and its value, so the double braces around street
        // are needed: with single ones the address would become a two-element array. The
        // fingerprint is numbered here, d0 to d399, not taken from the property, and no inspector
        // is given.
        previews.push_back({{"property",
                             {{"fingerprint", QStringLiteral("d%1").arg(i).toStdString()},
                              {"name", property.name.toStdString()},
                              {"address", {{"street", street.toStdString()}}}}},
                            {"raw",
                             {{"documentType", "OVK"},
                              {"inspectionDate", "2024-09-12"},
                              {"inspectionResult", "Godkänd"},
                              {"systemtyp", "FTX"}}}});
    }
    return {{"previews", previews}};
}

// Builds the signed-in console on a fake backend, runs one analysis through it, opens the cards
// and then edits the same record once per iteration. The result to read is the longest_stall_ms
// counter, because an iteration's own time also includes the event run that follows the edit.
void BM_ImportReviewEditStall(benchmark::State& state) {
    // Locals are destroyed in reverse order: the window goes before the container, and the
    // container before the backend and the folders, also on the early returns.
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    test::FakeBackend backend;
    const QString company = QStringLiteral("bolag-0");
    const test::Account admin =
        backend.state<test::AccountsState>().addAccount({.userId = QStringLiteral("admin-1"),
                                                         .email = QStringLiteral("anna@bolag.se"),
                                                         .password = QStringLiteral("hemligt"),
                                                         .displayName = QStringLiteral("Anna Admin"),
                                                         .roleName = QStringLiteral("admin"),
                                                         .companyId = company,
                                                         .permittedCompanyIds = {company}});
    const QString token = backend.state<test::SessionTokens>().issue(admin.userId);
    QList<PropertyWebsiteRecord> inventory = bench::syntheticInventory(recordCount);
    // Has to come before the container is built, since the provider override below captures a copy
    // of the list.
    for (PropertyWebsiteRecord& property : inventory)
        property.companyId = company;
    // The file name given here is the one the pending document carries further down; change them
    // together.
    backend.state<test::DocumentImportState>().answer(QStringLiteral("ovk.pdf"), analysisOf(inventory));
    ProviderContainer container(
        {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(folder.path())),
         commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
         propertyInventoryProvider.overrideWith([inventory](Ref&) { return makeReadyTask(inventory); }),
         unitInventoryProvider.overrideWith(
             [](Ref&) { return makeReadyTask(QList<UnitInventoryRecordModel>()); })});
    const auto session =
        std::make_shared<const AuthSession>(token, admin.userId, admin.email, admin.displayName,
                                            admin.roleName, company, QStringList{company}, QStringList());
    // The session and the rights derived from it are set before the screen is constructed from the
    // container.
    container.read(authSessionProvider.notifier())->setState(session);
    container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));
    ProviderScope window(container);
    auto* screen = new AdminUsersScreen(container);
    window.setChild(screen);
    window.resize(1280, 900);
    window.show();
    // Gives up after a minute; SkipWithError only marks the run as failed, so the return is what
    // stops it.
    if (!runEventsUntil([screen] { return screen->hasStartedUp(); }, 60000)) {
        state.SkipWithError("the console did not start");
        return;
    }
    // Found by type and object name, which must both match what the console builds, as the result
    // is used at once.
    auto* section =
        screen->findChild<document_import::DocumentImportSection*>(QStringLiteral("documentImportSection"));
    document_import::DocumentImportState& review = section->state();
    runEventsUntil([screen] { return screen->console().inventory().size() == recordCount; }, 60000);
    // The size is the length of the bytes: "%PDF-1.4" has 8 characters.
    review.setPendingDocument({.name = "ovk.pdf", .path = {}, .size = 8, .bytes = "%PDF-1.4"});
    // Detached, so the end of the analysis is seen only by polling the state below.
    review.analyzeDocFile().detach();
    if (!runEventsUntil([&] { return review.records().size() == recordCount && !review.isBusy(); }, 60000)) {
        state.SkipWithError("the analysis did not give the records");
        return;
    }
    screen->findChild<QPushButton*>(QStringLiteral("docDetailsToggle"))->click();
    // Opening 400 cards lays them out for a while: the edits start once the window is idle.
    QElapsedTimer opening;
    opening.start();
    while (opening.elapsed() < 60000) {
        // A fresh probe each round keeps the stalls of earlier rounds out; the first round whose
        // longest stall is under 16 ms ends the wait, and after a minute the edits start
        // regardless.
        bench::StallProbe probe;
        runEvents(300);
        if (probe.longestMs() < 16)
            break;
    }
    // The record at index 200, in the middle of the list, remembered by its id for all the edits.
    const quint64 edited = review.records()[recordCount / 2].reviewId;
    qint64 longest = 0;
    int round = 0;
    // The first edit fills the record's empty inspector, which adds a line to its card; the others
    // change that text.
    for (auto _ : state) {
        // Started before the edit, so it covers both the edit's own work and the events it leaves
        // behind.
        bench::StallProbe probe;
        review.editRecord(edited, [&round](document_import::EditablePreviewRecord& record) {
            // The number rises with each edit, from "Inspektör 1" to "Inspektör 5", so no edit
            // sets the text already there.
            record.inspector = QStringLiteral("Inspektör %1").arg(++round);
        });
        runEvents(200);
        // The maximum over the rounds, not a mean, so that a single slow edit shows.
        longest = std::max(longest, probe.longestMs());
    }
    state.counters["longest_stall_ms"] = double(longest);
}
// With the count fixed at five, one edit adds the line and four change it; otherwise the library
// would choose the number of rounds itself.
VEMLOK_BENCHMARK(BM_ImportReviewEditStall)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
