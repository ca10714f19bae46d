// The search screen over 5,000 properties: typing a query until its results are shown, then
// scrolling the whole grid. The figure that matters is the longest stall of the UI thread, taken
// as the longest gap between the ticks of a 1 ms timer; it must stay under one frame (16 ms).

#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/entities/document.h"
#include "domain/repositories/commit_repository.h"
#include "domain/repositories/document_repository.h"
#include "failure_skipping.h"
#include "no_branding_store.h"
#include "presentation/features/search/search_screen.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "stall_probe.h"
#include "synthetic_inventory.h"
#include "user_data_sandbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace vemlok;
using bench::runEvents;
using bench::StallProbe;
using Records = QList<PropertyWebsiteRecord>;

constexpr int propertyCount = 5000;

// Entries and documents answer at once, so the figure is the screen's own work.
class NoEntries final : public CommitRepository {
public:
    Task<QList<Commit>> searchFiltered(UniqueId, QString) override { return makeReadyTask(QList<Commit>()); }
    Task<QList<Commit>> byProperty(UniqueId, UniqueId) override { return makeReadyTask(QList<Commit>()); }
    Task<Commit> create(Commit entry) override { return makeReadyTask(entry); }
    Task<Commit> update(Commit entry) override { return makeReadyTask(entry); }
    Task<void> remove(UniqueId) override { return makeReadyTask(); }
};

class NoDocuments final : public DocumentRepository {
public:
    Task<QList<Document>> searchFiltered(QString) override { return makeReadyTask(QList<Document>()); }
};

// The search screen in a shown window, over a container whose overrides supply an inventory held
// in memory, repositories that find nothing and preferences in a temporary folder. Both benchmarks
// build it once, before their timed loop, so constructing the screen is no part of their figures.
class SearchScreenFixture final {
public:
    SearchScreenFixture()
        : m_container(
              {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(m_folder.path())),
               commitApiBaseUrlProvider.overrideWithValue(QString()),
               brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
               brandingImportServiceProvider.overrideWithValue(nullptr),
               propertyInventoryProvider.overrideWith([records = bench::syntheticInventory(propertyCount)](
                                                          Ref&) { return makeReadyTask(records); }),
               commitRepositoryProvider.overrideWithValue(std::make_shared<NoEntries>()),
               documentRepositoryProvider.overrideWithValue(std::make_shared<NoDocuments>())})
        , m_window(m_container) {
        // The role is set before the screen is constructed, so the screen meets an administrator
        // of company c1 from the start.
        m_container.read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(RbacContext{Role::admin, "c1", {"c1"}, {}}));
        m_screen = new SearchScreen(m_container);
        m_window.setChild(m_screen);
        m_window.resize(1280, 800);
        m_window.show();
        // Turns the event loop before a probe exists, which keeps the work of the first showing
        // out of the measured stalls.
        runEvents(200);
    }

    // Looked up by object name on every call. The benchmarks use the result unchecked, so the
    // screen must contain a line edit of this name; the same goes for the scroll area below.
    QLineEdit* field() const { return m_screen->findChild<QLineEdit*>("searchField"); }
    QScrollBar* scrollBar() const {
        return m_screen->findChild<QScrollArea*>("searchPage")->verticalScrollBar();
    }

private:
    // The order of these members matters: the container's overrides take the folder's path, and
    // the window is constructed from the container. Destruction runs the other way, so the window
    // goes before the container and the container before the folder.
    test::UserDataSandbox m_sandbox;
    QTemporaryDir m_folder;
    ProviderContainer m_container;
    ProviderScope m_window;
    SearchScreen* m_screen = nullptr;
};

void BM_SearchScreenTypingStall(benchmark::State& state) {
    SearchScreenFixture screen;
    qint64 longest = 0;
    for (auto _ : state) {
        StallProbe probe;
        for (const QChar character : QStringLiteral("storgatan 1")) {
            screen.field()->insert(QString(character)); // as a key press types it
            // Turning the loop after each of the 11 characters lets the screen react to every one,
            // as it would between key presses, instead of meeting the whole query at once.
            runEvents(20);
        }
        // Read before the field is cleared, so a stall caused by clearing is not counted. The next
        // round starts with a probe of its own.
        longest = std::max(longest, probe.longestMs());
        state.PauseTiming();
        screen.field()->clear();
        runEvents(50);
        state.ResumeTiming();
    }
    // The worst gap of all rounds, not an average. The benchmark's reported time also contains the
    // waits of the typing loop, so this counter is the one to judge by.
    state.counters["longest_stall_ms"] = double(longest);
}
VEMLOK_BENCHMARK(BM_SearchScreenTypingStall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchScreenScrollingStall(benchmark::State& state) {
    SearchScreenFixture screen;
    // The query goes in as a single change, and its results get time to appear before the first
    // probe starts.
    screen.field()->setText(QStringLiteral("fastighet"));
    runEvents(200);
    qint64 longest = 0;
    for (auto _ : state) {
        StallProbe probe;
        QScrollBar* bar = screen.scrollBar();
        // The maximum is read again at each step, so a range that changes during scrolling is
        // followed. With a maximum of 1000 the last position is 960, as 1020 would pass it; with 0
        // there is one step, at the top.
        for (int value = 0; value <= bar->maximum(); value += 60) {
            bar->setValue(value);
            runEvents(4);
        }
        longest = std::max(longest, probe.longestMs());
        state.PauseTiming();
        // Back to the top after the figure was taken, so each round scrolls the same way and the
        // jump itself is not counted.
        bar->setValue(0);
        runEvents(50);
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = double(longest);
}
VEMLOK_BENCHMARK(BM_SearchScreenScrollingStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
