#include "presentation/providers/property_inventory_provider.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/next_turn.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "presentation/providers/inventory_company_ids.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/theming/branding_controller.h"
#include "shared/services/property/property_inventory_store.h"

#include <QSet>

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

// The compliance pass of the run: one at a time, the next no sooner than 120 seconds after the
// last one ended.
class CompliancePassGate final {
public:
    bool tryStart() {
        if (m_running || (m_lastFinished && Clock::current().steadyNow() - *m_lastFinished < passInterval))
            return false;
        m_running = true;
        return true;
    }
    void finish() {
        m_lastFinished = Clock::current().steadyNow();
        m_running = false;
    }

private:
    bool m_running = false;
    std::optional<SteadyTime> m_lastFinished;
};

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
        runInBackground([released = std::move(released)] {}).detach();
    }

    QList<Records> m_kept;
    quint64 m_generation = 0;
    std::unique_ptr<ClockTimer> m_check;
};

// Kept for the whole run, across every evaluation of the inventory.
const Provider<std::shared_ptr<ReleasedLists>>
    releasedListsProvider(QStringLiteral("releasedInventoryListsProvider"),
                          [](Ref&) { return std::make_shared<ReleasedLists>(); });

// Kept for the whole run, across every evaluation of the inventory.
const Provider<std::shared_ptr<CompliancePassGate>>
    compliancePassGateProvider(QStringLiteral("compliancePassGateProvider"),
                               [](Ref&) { return std::make_shared<CompliancePassGate>(); });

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

void startCompliancePass(Ref& ref, const Records& records) {
    auto gate = ref.read(compliancePassGateProvider);
    if (gate->tryStart())
        runCompliancePass(std::move(gate), ref.read(complianceTaskServiceProvider), records,
                          Clock::current().steadyNow())
            .detach();
}

void refreshWhileWatched(Ref& ref) {
    std::shared_ptr<ClockTimer> timer =
        Clock::current().periodic(refreshInterval, [&ref] { ref.invalidateSelf(); });
    ref.onDispose([timer]() mutable { timer.reset(); });
}

Records permittedOnly(Records records, const RbacContext& context) {
    QSet<QString> permitted;
    for (const QString& id : context.permittedPropertyIds)
        if (const QString trimmed = id.trimmed(); !trimmed.isEmpty())
            permitted.insert(trimmed);
    // A private customer keeps the whole company; without a limit every record stays.
    if (permitted.isEmpty() || isPrivateExperience(context))
        return records;
    records.removeIf(
        [&](const PropertyWebsiteRecord& record) { return !permitted.contains(record.fingerprint); });
    return records;
}

} // namespace

const FutureProvider<QList<PropertyWebsiteRecord>> propertyInventoryProvider =
    FutureProvider<QList<PropertyWebsiteRecord>>(
        QStringLiteral("propertyInventoryProvider"),
        [](Ref& ref) -> Task<Records> {
            const SteadyTime started = Clock::current().steadyNow();
            refreshWhileWatched(ref);
            const auto released = ref.read(releasedListsProvider);
            released->computationStarted();
            ref.onDispose([released] { released->computationEnded(); });
            const auto store = ref.watch(propertyInventoryStoreProvider);
            const RbacContextPtr context = ref.watch(rbacProvider);
            const BrandingState branding = ref.watch(brandingStateProvider);
            const QStringList companies = inventoryCompanyIds(
                *context, branding, isAuthorityExperience(*context) || isPrivateExperience(*context));
            if (companies.isEmpty())
                co_return Records();

            Records records;
            QSet<QString> seen;
            for (const QString& companyId : companies) {
                const SteadyTime loadStarted = Clock::current().steadyNow();
                auto loading = store->load(companyId);
                const Records loaded = co_await std::move(loading);
                logNamed(logName,
                         QStringLiteral("propertyInventoryProvider store.load companyId=%1 records=%2 ms=%3")
                             .arg(companyId)
                             .arg(loaded.size())
                             .arg(millisecondsSince(loadStarted)));
                for (const PropertyWebsiteRecord& record : loaded) {
                    const QString key = record.companyId + QLatin1Char('_') + record.fingerprint;
                    if (!seen.contains(key)) {
                        seen.insert(key);
                        records.append(record);
                    }
                }
            }
            startCompliancePass(ref, records);

            const Records visible = permittedOnly(std::move(records), *context);
            logNamed(logName, QStringLiteral("propertyInventoryProvider done records=%1 ms=%2")
                                  .arg(visible.size())
                                  .arg(millisecondsSince(started)));
            released->keep(visible);
            co_return visible;
        })
        .autoDispose();

} // namespace vemlok
