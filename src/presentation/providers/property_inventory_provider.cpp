#include "presentation/providers/property_inventory_provider.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/next_turn.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "presentation/providers/company_scope_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/theming/branding_controller.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/property/property_inventory_store.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;
using SteadyTime = std::chrono::steady_clock::time_point;

const QString logName = QStringLiteral("propertyInventoryProvider");
constexpr Clock::Duration refreshInterval = 5s;
constexpr Clock::Duration passInterval = 120s;

qint64 millisecondsSince(SteadyTime start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().steadyNow() - start)
        .count();
}

} // namespace

bool CompliancePassGate::tryStart() {
    if (m_running || (m_lastFinished && Clock::current().steadyNow() - *m_lastFinished < passInterval))
        return false;
    m_running = true;
    return true;
}

void CompliancePassGate::finish() {
    m_lastFinished = Clock::current().steadyNow();
    m_running = false;
}

const Provider<std::shared_ptr<CompliancePassGate>>
    compliancePassGateProvider(QStringLiteral("compliancePassGateProvider"),
                               [](Ref&) { return std::make_shared<CompliancePassGate>(); });

namespace {

// The lists the inventory gave, let go of on a worker: freeing tens of thousands of records takes
// longer than a frame. The provider's state drops a list when it takes the next one; the list kept
// here then goes at the start of the computation after that. When no computation follows (the
// state was disposed), the last one goes on the next turn of the event loop, once the state is gone.
class ReleasedLists final : public std::enable_shared_from_this<ReleasedLists> {
public:
    void computationStarted() {
        ++m_generation;
        m_check.reset();
        release(m_kept.size() - 1); // the newest is still the state's
    }
    void keep(const Records& records) { m_kept.append(records); }
    void computationEnded() {
        m_check = Clock::current().singleShot(
            Clock::Duration(0), [self = weak_from_this(), generation = m_generation] {
                if (const auto alive = self.lock(); alive && alive->m_generation == generation)
                    alive->release(alive->m_kept.size());
            });
    }

private:
    void release(qsizetype count) {
        if (count <= 0)
            return;
        // Out of the list first: the worker's copies must be the last ones.
        QList<Records> released = m_kept.mid(0, count);
        m_kept.remove(0, count);
        releaseInBackground(std::move(released));
    }

    QList<Records> m_kept;
    quint64 m_generation = 0;
    std::unique_ptr<ClockTimer> m_check;
};

// Kept for the whole run, across every evaluation of the inventory.
const Provider<std::shared_ptr<ReleasedLists>>
    releasedListsProvider(QStringLiteral("releasedInventoryListsProvider"),
                          [](Ref&) { return std::make_shared<ReleasedLists>(); });

Task<void> runCompliancePass(std::shared_ptr<CompliancePassGate> gate,
                             std::shared_ptr<ComplianceTaskService> service, Records records,
                             SteadyTime started) {
    // The pass does real work before its first wait; it starts once the evaluation has ended.
    co_await NextTurn();
    const qsizetype count = records.size();
    try {
        auto pass = service->ensureUpcomingTasks(records);
        const bool created = co_await std::move(pass);
        logNamed(logName, QStringLiteral("compliance ensureUpcomingTasks records=%1 created=%2 ms=%3")
                              .arg(count)
                              .arg(created ? QLatin1String("true") : QLatin1String("false"))
                              .arg(millisecondsSince(started)));
    } catch (const std::exception& error) {
        logNamed(logName, QStringLiteral("compliance ensureUpcomingTasks failed error=%1").arg(error.what()));
    }
    gate->finish();
}

void startCompliancePass(const std::shared_ptr<CompliancePassGate>& gate,
                         const std::shared_ptr<ComplianceTaskService>& service, const Records& records) {
    if (gate->tryStart())
        runCompliancePass(gate, service, records, Clock::current().steadyNow()).detach();
}

void logLoad(const QString& companyId, const Records& loaded, SteadyTime loadStarted) {
    logNamed(logName, QStringLiteral("propertyInventoryProvider store.load companyId=%1 records=%2 ms=%3")
                          .arg(companyId)
                          .arg(loaded.size())
                          .arg(millisecondsSince(loadStarted)));
}

// The lists a reload found changed, for the computation it starts: that computation takes them instead
// of asking the backend a second time. Lists older than one reload period are not taken.
class HandedOverLists final {
public:
    void handOver(QHash<QString, Records> lists) {
        m_lists = std::move(lists);
        m_at = Clock::current().steadyNow();
    }
    QHash<QString, Records> take() {
        QHash<QString, Records> lists = std::exchange(m_lists, {});
        if (Clock::current().steadyNow() - m_at > refreshInterval)
            lists.clear();
        return lists;
    }

private:
    QHash<QString, Records> m_lists;
    SteadyTime m_at;
};

// Kept for the whole run, across every evaluation of the inventory.
const Provider<std::shared_ptr<HandedOverLists>>
    handedOverListsProvider(QStringLiteral("handedOverInventoryListsProvider"),
                            [](Ref&) { return std::make_shared<HandedOverLists>(); });

// The reload every 5 seconds while watched. Once the computation has ended, it loads the companies
// of the computation again; only when a company's list is not the very one the computation got (the store
// gives the same list for an answer it merged before) does the provider recompute, with the lists just
// loaded, so that an unchanged inventory leaves its value, and every dependant, alone. Each reload may
// start the compliance pass.
class PeriodicReload final {
public:
    PeriodicReload(std::shared_ptr<PropertyInventoryStore> store, std::shared_ptr<CompliancePassGate> gate,
                   std::shared_ptr<ComplianceTaskService> service, std::shared_ptr<HandedOverLists> handover)
        : m_store(std::move(store))
        , m_gate(std::move(gate))
        , m_service(std::move(service))
        , m_handover(std::move(handover)) {}

    void loaded(const QString& companyId, const Records& records) { m_loaded.append({companyId, records}); }
    // The computation ended with these records, before the permitted ones were picked.
    void completed(const Records& records) {
        m_passRecords = records;
        m_completed = true;
    }

    static void startWhileWatched(Ref& ref, std::shared_ptr<PeriodicReload> reload) {
        std::shared_ptr<ClockTimer> timer = Clock::current().periodic(refreshInterval, [&ref, reload] {
            // A computation that has not ended (still loading, or failed) simply starts again.
            if (!reload->m_completed)
                ref.invalidateSelf();
            else
                reloadNow(ref, reload);
        });
        ref.onDispose([timer, reload]() mutable {
            reload->m_ended = true;
            timer.reset();
        });
    }

    // Reloads at once, unless a reload is running: after a computation that showed the cached lists.
    static void reloadNow(Ref& ref, const std::shared_ptr<PeriodicReload>& reload) {
        if (!std::exchange(reload->m_running, true))
            run(reload, [&ref] { ref.invalidateSelf(); }).detach();
    }

private:
    static Task<void> run(std::shared_ptr<PeriodicReload> self, std::function<void()> recompute) {
        // Never within the computation that asked for it.
        co_await NextTurn();
        const bool failedBefore = self->m_store->loadFailure() != nullptr;
        bool changed = false;
        QHash<QString, Records> lists;
        try {
            // Every company, as each computation loads them: one request each, whatever changed.
            for (const auto& [companyId, before] : self->m_loaded) {
                const SteadyTime loadStarted = Clock::current().steadyNow();
                auto loading = self->m_store->load(companyId);
                const Records now = co_await std::move(loading);
                logLoad(companyId, now, loadStarted);
                if (self->m_ended)
                    co_return;
                changed = changed || now.constData() != before.constData() || now.size() != before.size();
                lists.insert(companyId, now);
            }
        } catch (...) {
            // The computation meets the failure again and shows it.
            changed = true;
            lists.clear();
        }
        self->m_running = false;
        if (self->m_ended)
            co_return;
        // A backend that stopped or started answering is news too.
        changed = changed || (self->m_store->loadFailure() != nullptr) != failedBefore;
        if (changed) {
            self->m_handover->handOver(std::move(lists));
            recompute();
        } else {
            startCompliancePass(self->m_gate, self->m_service, self->m_passRecords);
        }
    }

    const std::shared_ptr<PropertyInventoryStore> m_store;
    const std::shared_ptr<CompliancePassGate> m_gate;
    const std::shared_ptr<ComplianceTaskService> m_service;
    const std::shared_ptr<HandedOverLists> m_handover;
    QList<std::pair<QString, Records>> m_loaded;
    Records m_passRecords;
    bool m_completed = false;
    bool m_running = false;
    bool m_ended = false; // the computation was superseded or disposed
};

// The company of the branding in force, which the inventory loads too. The branding notifies on each of
// its reloads, changed or not; this notifies only when the company changes, so that an unchanged
// branding does not recompute the inventory.
const Provider<std::optional<QString>> brandingCompanyProvider =
    Provider<std::optional<QString>>(QStringLiteral("inventoryBrandingCompanyProvider"), [](Ref& ref) {
        return ref.watch(brandingStateProvider).companyId;
    }).autoDispose();

// The companies whose lists make up the inventory. It notifies only when they change, so that the
// branding arriving at start for a company already among them does not load every list again.
const Provider<QStringList> inventoryCompaniesProvider =
    Provider<QStringList>(QStringLiteral("inventoryCompaniesProvider"), [](Ref& ref) {
        const RbacContextPtr context = ref.watch(rbacProvider);
        const BrandingState branding{.companyId = ref.watch(brandingCompanyProvider)};
        return companyIdsInScope(*context, branding,
                                 isAuthorityExperience(*context) || isPrivateExperience(*context));
    }).autoDispose();

// Every company's cached list, read side by side; none unless every company has one.
Task<std::optional<std::vector<Records>>> cachedListsOf(std::shared_ptr<PropertyInventoryStore> store,
                                                        QStringList companies) {
    std::vector<Task<std::optional<Records>>> reads;
    for (const QString& companyId : companies)
        reads.push_back(store->cachedRecords(companyId));
    std::vector<Records> lists;
    bool complete = true;
    for (Task<std::optional<Records>>& read : reads) {
        std::optional<Records> cached = co_await std::move(read);
        complete = complete && cached;
        if (cached)
            lists.push_back(std::move(*cached));
    }
    co_return complete ? std::optional(std::move(lists)) : std::nullopt;
}

// The lists one after another, each record whose companyId and fingerprint came before left out.
// Tens of thousands of keys are told apart by their hashes first: only records whose hashes meet
// are compared.
Records joinedOnce(const std::vector<Records>& lists) {
    struct Keyed {
        std::size_t hash;
        qsizetype at;
        const PropertyWebsiteRecord* record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(
        std::accumulate(lists.begin(), lists.end(), std::size_t(0),
                        [](std::size_t sum, const Records& list) { return sum + std::size_t(list.size()); }));
    for (const Records& list : lists)
        for (const PropertyWebsiteRecord& record : list)
            keyed.push_back(
                {qHashMulti(0, record.companyId, record.fingerprint), qsizetype(keyed.size()), &record});
    std::ranges::sort(keyed, {}, [](const Keyed& k) { return std::pair(k.hash, k.at); });
    std::vector<bool> repeated(keyed.size());
    for (auto group = keyed.begin(); group != keyed.end();) {
        const auto end =
            std::find_if(group, keyed.end(), [&](const Keyed& k) { return k.hash != group->hash; });
        for (auto later = group + 1; later != end; ++later)
            repeated[std::size_t(later->at)] = std::any_of(group, later, [&](const Keyed& earlier) {
                return earlier.record->companyId == later->record->companyId &&
                       earlier.record->fingerprint == later->record->fingerprint;
            });
        group = end;
    }
    const auto kept = qsizetype(std::ranges::count(repeated, false));
    // A single list with nothing repeated is the joined list as it is.
    if (lists.size() == 1 && kept == lists.front().size())
        return lists.front();
    // Room for all is made at once: a growing list would copy tens of thousands of records at each step.
    Records records;
    records.reserve(kept);
    std::size_t at = 0;
    for (const Records& list : lists)
        for (const PropertyWebsiteRecord& record : list)
            if (!repeated[at++])
                records.append(record);
    return records;
}

Task<Records> joinedOffTheUiThread(std::vector<Records> lists) {
    const qsizetype total =
        std::accumulate(lists.begin(), lists.end(), qsizetype(0),
                        [](qsizetype sum, const Records& list) { return sum + list.size(); });
    if (total <= largeInventory)
        co_return joinedOnce(lists);
    auto joining = runInBackground([lists = std::move(lists)] { return joinedOnce(lists); });
    co_return co_await std::move(joining);
}

Records permittedOnly(Records records, const RbacContext& context) {
    QSet<QString> permitted;
    for (const QString& id : context.permittedPropertyIds)
        if (const QString trimmed = id.trimmed(); !trimmed.isEmpty())
            permitted.insert(trimmed);
    // A private customer keeps the whole company; without a limit every record stays.
    if (permitted.isEmpty() || isPrivateExperience(context))
        return records;
    // The company-wide checks apply to every property, the permitted ones too: they stay in view.
    records.removeIf([&](const PropertyWebsiteRecord& record) {
        return !permitted.contains(record.fingerprint) && !isCompanyRegelcenterRecord(record);
    });
    return records;
}

} // namespace

const FutureProvider<QList<PropertyWebsiteRecord>> propertyInventoryProvider =
    FutureProvider<QList<PropertyWebsiteRecord>>(
        QStringLiteral("propertyInventoryProvider"),
        [](Ref& ref) -> Task<Records> {
            const SteadyTime started = Clock::current().steadyNow();
            const auto released = ref.read(releasedListsProvider);
            released->computationStarted();
            ref.onDispose([released] { released->computationEnded(); });
            const auto store = ref.watch(propertyInventoryStoreProvider);
            const RbacContextPtr context = ref.watch(rbacProvider);
            const QStringList companies = ref.watch(inventoryCompaniesProvider);
            store->keepLoadFailuresOf(companies);
            if (companies.isEmpty())
                co_return Records();
            const auto gate = ref.read(compliancePassGateProvider);
            const auto service = ref.read(complianceTaskServiceProvider);
            const auto handover = ref.read(handedOverListsProvider);
            const auto reload = std::make_shared<PeriodicReload>(store, gate, service, handover);
            PeriodicReload::startWhileWatched(ref, reload);

            const QHash<QString, Records> handedOver = handover->take();
            // Unless a reload handed its lists over, the cached lists show first when every company
            // has one, and the load that merges the backend's answer follows at once.
            std::optional<std::vector<Records>> cached;
            if (handedOver.isEmpty()) {
                auto reading = cachedListsOf(store, companies);
                cached = co_await std::move(reading);
            }
            std::vector<Records> lists;
            if (cached) {
                lists = std::move(*cached);
            } else {
                // Every company's load starts at once, so that their caches are decoded side by side.
                const SteadyTime loadStarted = Clock::current().steadyNow();
                std::vector<std::optional<Task<Records>>> loads;
                for (const QString& companyId : companies)
                    loads.push_back(handedOver.contains(companyId) ? std::nullopt
                                                                   : std::optional(store->load(companyId)));
                for (qsizetype i = 0; i < companies.size(); ++i) {
                    const QString& companyId = companies[i];
                    if (std::optional<Task<Records>>& loading = loads[std::size_t(i)]) {
                        lists.push_back(co_await std::move(*loading));
                        logLoad(companyId, lists.back(), loadStarted);
                    } else {
                        lists.push_back(handedOver.value(companyId));
                    }
                }
            }
            for (qsizetype i = 0; i < companies.size(); ++i)
                reload->loaded(companies[i], lists[std::size_t(i)]);
            auto joining = joinedOffTheUiThread(std::move(lists));
            Records records = co_await std::move(joining);
            reload->completed(records);
            // The pass waits for the backend's lists: the reload starts it, or the computation it
            // brings about.
            if (cached)
                PeriodicReload::reloadNow(ref, reload);
            else
                startCompliancePass(gate, service, records);

            const Records visible = permittedOnly(std::move(records), *context);
            logNamed(logName, QStringLiteral("propertyInventoryProvider done records=%1 ms=%2")
                                  .arg(visible.size())
                                  .arg(millisecondsSince(started)));
            released->keep(visible);
            co_return visible;
        })
        .autoDispose();

} // namespace vemlok
