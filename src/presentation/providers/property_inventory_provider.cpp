#include "presentation/providers/property_inventory_provider.h"

#include "core/async/background.h"
#include "core/async/clock.h"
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

// Kept for the whole run, across every evaluation of the inventory.
const Provider<std::shared_ptr<CompliancePassGate>>
    compliancePassGateProvider(QStringLiteral("compliancePassGateProvider"),
                               [](Ref&) { return std::make_shared<CompliancePassGate>(); });

Task<void> runCompliancePass(std::shared_ptr<CompliancePassGate> gate,
                             std::shared_ptr<ComplianceTaskService> service, Records records,
                             SteadyTime started) {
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
    auto service = ref.read(complianceTaskServiceProvider);
    auto gate = ref.read(compliancePassGateProvider);
    if (gate->tryStart())
        runCompliancePass(std::move(gate), std::move(service), records, Clock::current().steadyNow())
            .detach();
}

void refreshWhileWatched(Ref& ref) {
    std::shared_ptr<ClockTimer> timer =
        Clock::current().periodic(refreshInterval, [&ref] { ref.invalidateSelf(); });
    ref.onDispose([timer]() mutable { timer.reset(); });
}

// The companies' records in order, each company and fingerprint once.
Records joinedOnce(const QList<Records>& lists) {
    Records records;
    QSet<QString> seen;
    for (const Records& loaded : lists) {
        for (const PropertyWebsiteRecord& record : loaded) {
            const QString key = record.companyId + QLatin1Char('_') + record.fingerprint;
            if (!seen.contains(key)) {
                seen.insert(key);
                records.append(record);
            }
        }
    }
    return records;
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
            const auto store = ref.watch(propertyInventoryStoreProvider);
            const RbacContextPtr context = ref.watch(rbacProvider);
            const BrandingState branding = ref.watch(brandingStateProvider);
            const QStringList companies = inventoryCompanyIds(
                *context, branding, isAuthorityExperience(*context) || isPrivateExperience(*context));
            if (companies.isEmpty())
                co_return Records();

            QList<Records> lists;
            for (const QString& companyId : companies) {
                const SteadyTime loadStarted = Clock::current().steadyNow();
                auto loading = store->load(companyId);
                lists.append(co_await std::move(loading));
                logNamed(logName,
                         QStringLiteral("propertyInventoryProvider store.load companyId=%1 records=%2 ms=%3")
                             .arg(companyId)
                             .arg(lists.last().size())
                             .arg(millisecondsSince(loadStarted)));
            }
            // Joining tens of thousands of records would hold up the UI thread: a worker does it.
            auto joining = runInBackground([lists = std::move(lists), context]() mutable {
                Records records = joinedOnce(std::exchange(lists, {}));
                Records visible = permittedOnly(records, *context);
                return std::pair(std::move(records), std::move(visible));
            });
            const auto [records, visible] = co_await std::move(joining);
            startCompliancePass(ref, records);

            logNamed(logName, QStringLiteral("propertyInventoryProvider done records=%1 ms=%2")
                                  .arg(visible.size())
                                  .arg(millisecondsSince(started)));
            co_return visible;
        })
        .autoDispose();

} // namespace vemlok
