// The work order list over 5,000 orders on 2,000 properties: typing a search, changing the sort
// and the refresh every 5 seconds. The figure that matters is the longest stall of the UI thread,
// taken as the longest gap between the ticks of a 1 ms timer; it must stay under one frame (16 ms).

#include "core/async/background.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "domain/entities/work_order.h"
#include "failure_skipping.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/workorders/workorder_filter_providers.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/features/workorders/workorders_screen.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "stall_probe.h"
#include "synthetic_inventory.h"
#include "typing_stall.h"
#include "user_data_sandbox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace vemlok;
using bench::runEvents;
using bench::runEventsUntil;
using bench::StallProbe;

constexpr int orderCount = 5000;
constexpr int propertyCount = 2000;
constexpr int userCount = 12;

// All properties are moved to company c1, the one the orders, the users and the signed-in
// administrator belong to.
QList<PropertyWebsiteRecord> properties() {
    QList<PropertyWebsiteRecord> records = bench::syntheticInventory(propertyCount);
    for (PropertyWebsiteRecord& record : records)
        record.companyId = QStringLiteral("c1");
    return records;
}

// The ids run from u0 to u11, the same range that orders() draws its assignees from; u1 is also
// the id of the signed-in administrator.
QList<AuthUserRecord> users() {
    QList<AuthUserRecord> list;
    for (int i = 0; i < userCount; ++i)
        list.append(AuthUserRecord(QStringLiteral("u%1").arg(i), QStringLiteral("user%1@bolag.se").arg(i),
                                   QStringLiteral("Användare %1").arg(i), QStringLiteral("forvaltare"),
                                   QStringLiteral("c1"), {}, {}));
    return list;
}

// New orders at every load, as the repository gives them.
QList<WorkOrder> orders(const QList<PropertyWebsiteRecord>& records) {
    // Statuses and titles are both picked by i % 5, so they go in fixed pairs: order 12 is
    // "Radonmätning 12" with the status done, which gives the typed search a title to find.
    const char* const statuses[] = {"open", "in_progress", "done", "pågår", "completed"};
    const char* const titles[] = {"OVK", "Byt filter i fläktrum", "Radonmätning", "Hissbesiktning",
                                  "Städa soprum"};
    // Read once, so that all dates of one load are offsets from the same instant.
    const Timestamp today = Timestamp::now();
    QList<WorkOrder> list;
    list.reserve(orderCount);
    for (int i = 0; i < orderCount; ++i) {
        // The records must not be empty, as their count is the divisor for the property. With 5000
        // orders on 2000 properties, the first 1000 properties get three orders each and the
        // others two.
        WorkOrder order{.id = UniqueId(QStringLiteral("wo-%1").arg(i)),
                        .companyId = UniqueId(QStringLiteral("c1")),
                        .propertyId = UniqueId(records[i % records.size()].fingerprint),
                        .title = QStringLiteral("%1 %2").arg(QString::fromUtf8(titles[i % 5])).arg(i),
                        .status = QString::fromUtf8(statuses[i % 5]),
                        .createdAt = today - std::chrono::hours(i % 700)};
        // Every fourth order has no due date. The others fall between 99 days ago and 299 days
        // ahead: order 1 was due 99 days ago, order 101 is due tomorrow.
        if (i % 4)
            order.dueDate = today + std::chrono::hours(24 * (i % 400 - 100));
        if (i % 3 == 0)
            order.description = QStringLiteral("Enligt kontrollplan [_compliance:e%1]").arg(i);
        // Every sixth order stays unassigned. As 12 is a multiple of 6, this takes out all orders
        // of u0 and u6, so the assigned ones are shared by the other ten users.
        if (i % 6) {
            order.assigneeId = UniqueId(QStringLiteral("u%1").arg(i % userCount));
            order.assigneeName = QStringLiteral("Användare %1").arg(i % userCount);
        }
        list.append(order);
    }
    return list;
}

// The work order screen in a shown window, signed in and filled with all orders before the
// constructor returns, so that a benchmark measures only what it does afterwards. The data comes
// from the provider overrides.
class WorkordersScreenFixture final {
public:
    WorkordersScreenFixture()
        : m_records(properties())
        , m_container(
              {preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(m_folder.path())),
               commitApiBaseUrlProvider.overrideWithValue(QString()),
               brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
               brandingImportServiceProvider.overrideWithValue(nullptr),
               // Made on a worker, as the repository reads them on the database's thread.
               workordersProvider.overrideWith([records = m_records](Ref&) {
                   // The inner lambda holds its own copy of the records because it runs on a
                   // worker, possibly after the outer call has returned. Copying a QList shares
                   // its data, so this costs little.
                   return runInBackground([records] { return orders(records); });
               }),
               propertyInventoryProvider.overrideWith(
                   [records = m_records](Ref&) { return makeReadyTask(records); }),
               assignableUsersProvider.overrideWith([](Ref&) { return makeReadyTask(users()); })})
        , m_window(m_container) {
        // The session and the role are set before the screen is created, so it finds an
        // administrator of c1 from the start.
        m_container.read(authSessionProvider.notifier())
            ->setState(std::make_shared<const AuthSession>("token", "u1", "a@b.se", "A", "admin", "c1",
                                                           QStringList{"c1"}, QStringList()));
        m_container.read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(RbacContext{Role::admin, "c1", {"c1"}, {}}));
        m_screen = new WorkordersScreen(m_container);
        m_window.setChild(m_screen);
        m_window.resize(1280, 800);
        m_window.show();
        // Every order, not only the administrator's own, which the list shows first.
        runEventsUntil([this] { return m_container.read(workorderFilterInitializedProvider); }, 20'000);
        // Cleared only after the filters report that they are initialised, since their initial
        // value could otherwise replace this one.
        m_container.read(workorderAssigneeFilterProvider.notifier())->setState(std::nullopt);
        // Without the completed orders the list would stay short of orderCount, and the wait below
        // would not be met.
        m_container.read(workorderShowCompletedProvider.notifier())->setState(true);
        // The row count reaches orderCount only when the worker's result has arrived and both
        // filter changes have taken effect.
        runEventsUntil([this] { return list()->model()->rowCount() == orderCount; }, 20'000);
        // Lets work left over from filling the list run out before a measurement begins.
        runEvents(200);
    }

    ProviderContainer& container() { return m_container; }
    // The controls are looked up by object name, and findChild() gives null for a name that does
    // not exist. The benchmarks use the results unchecked, so a renamed widget must be renamed
    // here too.
    QListView* list() const { return m_screen->findChild<QListView*>(QStringLiteral("workorderList")); }
    QLineEdit* titleSearch() const {
        return m_screen->findChild<QLineEdit*>(QStringLiteral("workorderTitleSearch"));
    }
    QComboBox* sort() const { return m_screen->findChild<QComboBox*>(QStringLiteral("workorderSort")); }

private:
    // The order matters, as members are built from top to bottom and destroyed in reverse: the
    // sandbox is in place before anything else, the container can use the folder and the records,
    // and the window goes before the container it refers to.
    test::UserDataSandbox m_sandbox;
    QTemporaryDir m_folder;
    QList<PropertyWebsiteRecord> m_records;
    ProviderContainer m_container;
    ProviderScope m_window;
    WorkordersScreen* m_screen = nullptr;
};

void BM_WorkordersTypingStall(benchmark::State& state) {
    WorkordersScreenFixture fixture;
    // Read before the typing starts, while the list is still unfiltered.
    state.counters["rows"] = double(fixture.list()->model()->rowCount());
    bench::measureTypingStall(state, fixture.titleSearch(), QStringLiteral("radonmätning 12"));
}
VEMLOK_BENCHMARK(BM_WorkordersTypingStall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WorkordersSortStall(benchmark::State& state) {
    WorkordersScreenFixture fixture;
    QComboBox* sort = fixture.sort();
    qint64 longest = 0;
    for (auto _ : state) {
        // A new probe for each iteration, so the gaps it sees belong to that iteration alone.
        StallProbe probe;
        for (int index = 0; index < sort->count(); ++index) {
            sort->setCurrentIndex(index);
            // Qt emits activated() only when a user picks an entry, not for setCurrentIndex(), so
            // it is sent by hand to make the change look like a user's choice.
            emit sort->activated(index);
            // Gives the sorting and repainting time to happen while the probe is running. These
            // waits also make up much of the iteration's reported time, so the counter is the
            // figure to read.
            runEvents(200);
        }
        // The worst iteration counts, since an average could hide a single long stall.
        longest = std::max(longest, probe.longestMs());
    }
    state.counters["longest_stall_ms"] = double(longest);
}
VEMLOK_BENCHMARK(BM_WorkordersSortStall)->Unit(benchmark::kMillisecond)->Iterations(3);

// The screen's own refresh: a whole period, so that it falls inside the measure.
void BM_WorkordersRefreshStall(benchmark::State& state) {
    WorkordersScreenFixture fixture;
    qint64 longest = 0;
    for (auto _ : state) {
        StallProbe probe;
        // Half a second longer than the refresh period, so a refresh due as late as 4.9 seconds
        // into the measure still has 0.6 seconds to load and show its orders.
        runEvents(5500);
        longest = std::max(longest, probe.longestMs());
    }
    state.counters["longest_stall_ms"] = double(longest);
    // Taken after the refreshes, so it shows how many rows the list holds once they have run.
    state.counters["rows"] = double(fixture.list()->model()->rowCount());
}
// The count is fixed because each iteration lasts at least 5.5 seconds.
VEMLOK_BENCHMARK(BM_WorkordersRefreshStall)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
