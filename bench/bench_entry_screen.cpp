// The entry screen with the 126 built-in categories and 300 of the company's quick commands: typing
// into "Sök kortkommandon" while the chips are filtered. The figure that matters is the longest stall
// of the UI thread per keystroke; it must stay under one frame (16 ms).

#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "failure_skipping.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/quick_commands_routes.h"
#include "no_branding_store.h"
#include "presentation/features/commit_voice/commit_voice_screen.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "typing_stall.h"
#include "user_data_sandbox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace vemlok;
using bench::runEvents;

constexpr int companyCommandCount = 300;

// Member order matters here: the folder and the backend are declared before the container, whose
// initializer already uses both, and the container before the window and the screen built on it.
// Destruction runs the other way round, so the backend outlives the container that holds its
// address.
class EntryScreenFixture final {
public:
    EntryScreenFixture()
        : m_container(
              {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(m_folder.path())),
               commitApiBaseUrlProvider.overrideWithValue(seeded(m_backend)),
               brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
               brandingImportServiceProvider.overrideWithValue(nullptr),
               propertyInventoryProvider.overrideWith(
                   [](Ref&) { return makeReadyTask(QList<PropertyWebsiteRecord>()); })})
        , m_window(m_container) {
        // The role and company are set before the screen is constructed, so it never starts
        // without them. The company "c1" is the one the seeded commands belong to.
        m_container.read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(RbacContext{Role::admin, "c1", {"c1"}, {}}));
        m_screen = new CommitVoiceScreen(m_container);
        m_window.setChild(m_screen);
        m_window.resize(1280, 800);
        m_window.show();
        // The chips are awaited in 50 ms turns of the event loop, until 126 + 300 = 426 exist or
        // 100 turns (5,000 ms) have passed. Running out of turns raises no error; the count
        // reported as "chips" shows it.
        for (int waited = 0; waited < 5000 && chipCount() < 126 + companyCommandCount; waited += 50)
            runEvents(50);
    }

    QLineEdit* field() const { return m_screen->findChild<QLineEdit*>("categorySearchField"); }
    // Counts by object name, since the screen may hold other buttons. findChildren also returns
    // hidden widgets, so a chip that is merely hidden still counts.
    qsizetype chipCount() const {
        qsizetype count = 0;
        for (const QPushButton* chip : m_screen->findChildren<QPushButton*>())
            count += chip->objectName().startsWith(QLatin1String("categoryChip_"));
        return count;
    }

private:
    // Fills the backend and returns its address in one call, so the commands are in place before
    // the container can hand that address to anyone. With i % 12 the 300 commands fall into 12
    // groups of 25, and each title contains "ventilation", the text the benchmark types.
    static QString seeded(test::FakeBackend& backend) {
        for (int i = 0; i < companyCommandCount; ++i)
            backend.state<test::QuickCommandsState>().put(nlohmann::ordered_json{
                {"id", QStringLiteral("q%1").arg(i).toStdString()},
                {"scope", "company"},
                {"companyId", "c1"},
                {"groupTitle", QStringLiteral("Grupp %1").arg(i % 12).toStdString()},
                {"title", QStringLiteral("Kommando %1 ventilation").arg(i).toStdString()},
                {"body", "Kontrollera och dokumentera."}});
        return backend.baseUrl();
    }

    test::UserDataSandbox m_sandbox;
    QTemporaryDir m_folder;
    test::FakeBackend m_backend;
    ProviderContainer m_container;
    ProviderScope m_window;
    CommitVoiceScreen* m_screen = nullptr;
};

void BM_EntryScreenCategorySearchStall(benchmark::State& state) {
    EntryScreenFixture screen;
    // Read before any typing, so it records the loaded chips and not a filtered set.
    state.counters["chips"] = double(screen.chipCount());
    bench::measureTypingStall(state, screen.field(), QStringLiteral("ventilation"));
}
VEMLOK_BENCHMARK(BM_EntryScreenCategorySearchStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
