#include "presentation/features/workorders/workorders_providers.h"

#include "data/repositories/cached_work_order_repository.h"
#include "data/repositories/local_work_order_repository.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/work_order.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/providers/company_scope_provider.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/property/property_inventory_store.h"

#include <QSet>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Orders = QList<WorkOrder>;

// The one background refresh of the run, and the computation of the provider it invalidates when
// it finds a change. The computation that started a refresh may have ended by then; the current one
// is invalidated instead.
class WorkorderRefreshSlot final {
public:
    bool busy = false;

    void attach(Ref& computation) { m_current = &computation; }
    void detach(const Ref* computation) {
        if (m_current == computation)
            m_current = nullptr;
    }
    void invalidateProvider() const {
        if (m_current)
            m_current->invalidateSelf();
    }

private:
    Ref* m_current = nullptr;
};

const Provider<std::shared_ptr<WorkorderRefreshSlot>>
    workorderRefreshSlotProvider(QStringLiteral("workorderRefreshSlotProvider"),
                                 [](Ref&) { return std::make_shared<WorkorderRefreshSlot>(); });

// What the compliance warm-up works with, read while the computation that needs it is current.
struct ComplianceWarmup final {
    std::shared_ptr<PropertyInventoryStore> store;
    CompanyScope companies;
    std::shared_ptr<ComplianceTaskService> service;
    std::shared_ptr<CompliancePassGate> gate;

    static ComplianceWarmup readFrom(Ref& ref) {
        return {ref.read(propertyInventoryStoreProvider), ref.read(companyScopeProvider),
                ref.read(complianceTaskServiceProvider), ref.read(compliancePassGateProvider)};
    }
};

// The records of every company in scope, the first of a company and fingerprint winning: as the
// inventory last loaded them, and loaded only for a company it has not loaded yet.
Task<QList<PropertyWebsiteRecord>> recordsInScope(const ComplianceWarmup& warmup) {
    QList<PropertyWebsiteRecord> records;
    QSet<QString> seen;
    for (const QString& companyId : *warmup.companies) {
        auto reading = warmup.store->cachedRecords(companyId);
        std::optional<QList<PropertyWebsiteRecord>> loaded = co_await std::move(reading);
        if (!loaded) {
            auto loading = warmup.store->load(companyId);
            loaded = co_await std::move(loading);
        }
        for (const PropertyWebsiteRecord& record : *loaded) {
            const QString key = record.companyId + QLatin1Char('_') + record.fingerprint;
            if (!seen.contains(key)) {
                seen.insert(key);
                records.append(record);
            }
        }
    }
    co_return records;
}

// Runs the compliance task pass over the records of every company in scope, unless the inventory's
// pass or an earlier warm-up ran within the pass interval; true when it changed something.
Task<bool> ensureComplianceWarmup(ComplianceWarmup warmup) {
    if (!warmup.companies || warmup.companies->isEmpty() || !warmup.gate->tryStart())
        co_return false;
    bool changed = false;
    std::exception_ptr failure;
    try {
        auto collecting = recordsInScope(warmup);
        QList<PropertyWebsiteRecord> records = co_await std::move(collecting);
        auto pass = warmup.service->ensureUpcomingTasks(records);
        changed = co_await std::move(pass);
    } catch (...) {
        failure = std::current_exception();
    }
    warmup.gate->finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return changed;
}

// The stored rows only, without asking the backend.
Task<Orders> loadCachedWorkorders(std::shared_ptr<WorkOrderRepository> repository) {
    std::optional<Task<Orders>> loading;
    if (auto cached = std::dynamic_pointer_cast<CachedWorkOrderRepository>(repository))
        loading.emplace(cached->listCached());
    else if (auto local = std::dynamic_pointer_cast<LocalWorkOrderRepository>(repository))
        loading.emplace(local->listAll());
    if (!loading)
        co_return Orders();
    co_return co_await std::move(*loading);
}

// Fetches the full list behind the stored rows and invalidates the provider when what the user
// sees changed or the warm-up changed data. Failures leave the stored rows shown.
//
// The signature it started with is one of stored rows, so the fetched list is compared as the
// store now holds it: the store keeps due dates to the second in local time, and the backend's
// own form of an unchanged list (milliseconds, UTC) would count as a change on every pass, each
// pass starting the next one for ever.
Task<void> refreshInBackground(std::shared_ptr<WorkorderRefreshSlot> slot, ComplianceWarmup warmup,
                               std::shared_ptr<WorkOrderRepository> repository,
                               WorkorderVisibility visibility, QString signature) {
    try {
        auto warming = ensureComplianceWarmup(std::move(warmup));
        const bool warmupChanged = co_await std::move(warming);
        auto listing = repository->listAll();
        co_await std::move(listing);
        auto reading = loadCachedWorkorders(repository);
        const Orders stored = co_await std::move(reading);
        if (warmupChanged || workorderSignature(scopeWorkorders(stored, visibility)) != signature)
            slot->invalidateProvider();
    } catch (...) {
        // The stored rows stay shown; the next computation tries again.
    }
    slot->busy = false;
}

void startRefreshUnlessRunning(Ref& ref, std::shared_ptr<WorkOrderRepository> repository,
                               const WorkorderVisibility& visibility, const QString& signature) {
    auto slot = ref.read(workorderRefreshSlotProvider);
    if (slot->busy)
        return;
    slot->busy = true;
    refreshInBackground(slot, ComplianceWarmup::readFrom(ref), std::move(repository), visibility, signature)
        .detach();
}

} // namespace

const FutureProvider<QList<WorkOrder>> workordersProvider =
    FutureProvider<QList<WorkOrder>>(QStringLiteral("workordersProvider"), [](Ref& ref) -> Task<Orders> {
        const auto repository = ref.watch(workOrderRepositoryProvider);
        const RbacContextPtr context = ref.watch(rbacProvider);
        const AuthSessionPtr session = ref.watch(authSessionProvider);
        const CompanyScope companies = ref.watch(companyScopeProvider);
        if (!companies || companies->isEmpty())
            co_return Orders();

        auto slot = ref.read(workorderRefreshSlotProvider);
        slot->attach(ref);
        ref.onDispose([slot, computation = &ref] { slot->detach(computation); });

        const WorkorderVisibility visibility = workorderVisibility(
            *context, session ? std::optional(session->userId()) : std::nullopt, *companies);
        const ComplianceWarmup warmup = ComplianceWarmup::readFrom(ref);

        auto loading = loadCachedWorkorders(repository);
        const Orders stored = co_await std::move(loading);
        if (!stored.isEmpty()) {
            Orders visible = scopeWorkorders(stored, visibility);
            startRefreshUnlessRunning(ref, repository, visibility, workorderSignature(visible));
            co_return visible;
        }
        auto warming = ensureComplianceWarmup(warmup);
        co_await std::move(warming);
        auto listing = repository->listAll();
        const Orders all = co_await std::move(listing);
        co_return scopeWorkorders(all, visibility);
    });

const Provider<std::shared_ptr<AuthUserStore>>
    authUserStoreProvider(QStringLiteral("authUserStoreProvider"), [](Ref& ref) {
        return std::make_shared<AuthUserStore>(
            createCommitApiClient(ref, {.connectTimeout = 5s, .receiveTimeout = 5s}));
    });

namespace {

// The users of each company (its own and those permitted for it), in the order received; a user
// already listed for an earlier company is not listed again.
Task<QList<AuthUserRecord>> loadCompanyUsers(std::shared_ptr<AuthUserStore> store, QStringList companyIds) {
    QList<AuthUserRecord> users;
    QSet<QString> listed;
    for (const QString& companyId : companyIds) {
        auto loading = store->loadUsers(companyId);
        QList<AuthUserRecord> loaded = co_await std::move(loading);
        loaded.removeIf([&](const AuthUserRecord& user) {
            return listed.contains(user.id()) ||
                   (user.companyId() != companyId && !user.permittedCompanyIds().contains(companyId));
        });
        users += loaded;
        for (const AuthUserRecord& user : std::as_const(loaded))
            listed.insert(user.id());
    }
    co_return users;
}

} // namespace

const FutureProvider<QList<AuthUserRecord>> assignableUsersProvider =
    FutureProvider<QList<AuthUserRecord>>(QStringLiteral("assignableUsersProvider"),
                                          [](Ref& ref) -> Task<QList<AuthUserRecord>> {
                                              const auto store = ref.watch(authUserStoreProvider);
                                              const RbacContextPtr context = ref.watch(rbacProvider);
                                              const CompanyScope scope = ref.watch(companyScopeProvider);
                                              if (context->role == Role::privatkund)
                                                  co_return {};
                                              if (context->companyId.isEmpty()) {
                                                  auto loading = store->loadUsers(QString());
                                                  co_return co_await std::move(loading);
                                              }
                                              QStringList companies{context->companyId};
                                              if (scope)
                                                  for (const QString& id : *scope)
                                                      if (!companies.contains(id))
                                                          companies.append(id);
                                              auto loading = loadCompanyUsers(store, companies);
                                              co_return co_await std::move(loading);
                                          })
        .autoDispose();

const FutureProvider<QHash<QString, AuthUserRecord>> assignableUserLookupProvider =
    FutureProvider<QHash<QString, AuthUserRecord>>(QStringLiteral("assignableUserLookupProvider"),
                                                   [](Ref& ref) -> Task<QHash<QString, AuthUserRecord>> {
                                                       auto users =
                                                           ref.watch(assignableUsersProvider.future());
                                                       const QList<AuthUserRecord> list =
                                                           co_await std::move(users);
                                                       QHash<QString, AuthUserRecord> byId;
                                                       for (const AuthUserRecord& user : list)
                                                           byId.insert(user.id(), user);
                                                       co_return byId;
                                                   })
        .autoDispose();

} // namespace vemlok
