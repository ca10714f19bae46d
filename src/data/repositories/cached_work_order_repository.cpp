/*
 * Asks the backend for the work orders and falls back on the local table when that fails. listAll
 * first tries replacedFromBackend, which fetches the list and overwrites the table, and turns to
 * listCached when it gets none. A change is awaited on the backend before it is repeated locally,
 * so an exception from the backend leaves the local row as it was. The backend repository also
 * supplies the company scope that limits what is read back from the table.
 */
#include "data/repositories/cached_work_order_repository.h"

#include "core/async/task.h"
#include "data/repositories/local_work_order_repository.h"
#include "data/repositories/remote_work_order_repository.h"
#include "domain/entities/work_order.h"
#include "shared/services/network/network_exceptions.h"

namespace vemlok {

CachedWorkOrderRepository::CachedWorkOrderRepository(std::shared_ptr<RemoteWorkOrderRepository> remote,
                                                     std::shared_ptr<LocalWorkOrderRepository> local)
    : m_remote(std::move(remote))
    , m_local(std::move(local)) {}

Task<QList<WorkOrder>> CachedWorkOrderRepository::listAll() {
    auto replaced = replacedFromBackend();
    // An empty list from the backend still counts as an answer: the optional then holds a list of
    // 0 orders, which is returned without looking at the table.
    if (std::optional<QList<WorkOrder>> orders = co_await std::move(replaced))
        co_return *std::move(orders);
    auto cached = listCached();
    QList<WorkOrder> stored = co_await std::move(cached);
    // Also reached when the table has rows but none belongs to the user's companies, for instance
    // 3 stored orders of another account.
    if (stored.isEmpty())
        throw NetworkUnavailableException(QStringLiteral("Anslut till internet för att hämta arbetsorder."));
    co_return stored;
}

Task<QList<WorkOrder>> CachedWorkOrderRepository::listCached() {
    auto read = m_local->listAll();
    QList<WorkOrder> stored = co_await std::move(read);
    // The table may still hold the list of another account that used this computer.
    auto scoped = m_remote->companyScope();
    const QStringList companies = co_await std::move(scoped);
    stored.removeIf([&](const WorkOrder& order) { return !companies.contains(order.companyId.value()); });
    co_return stored;
}

Task<WorkOrder> CachedWorkOrderRepository::create(WorkOrder order) {
    auto created = m_remote->create(std::move(order));
    const WorkOrder stored = co_await std::move(created);
    // The backend's version is stored, not the caller's argument, so values the backend set or
    // changed are in the local row too.
    auto copied = m_local->upsertAll({stored});
    co_await std::move(copied);
    co_return stored;
}

Task<void> CachedWorkOrderRepository::updateStatus(UniqueId id, QString status) {
    auto sent = m_remote->updateStatus(id, status);
    co_await std::move(sent);
    auto stored = m_local->updateStatus(id, status);
    co_await std::move(stored);
}

Task<void> CachedWorkOrderRepository::updateDueDate(UniqueId id, std::optional<Timestamp> dueDate) {
    auto sent = m_remote->updateDueDate(id, dueDate);
    co_await std::move(sent);
    auto stored = m_local->updateDueDate(id, dueDate);
    co_await std::move(stored);
}

Task<void> CachedWorkOrderRepository::updateAssignee(UniqueId id, std::optional<UniqueId> assigneeId,
                                                     std::optional<QString> assigneeName) {
    auto sent = m_remote->updateAssignee(id, assigneeId, assigneeName);
    co_await std::move(sent);
    auto stored = m_local->updateAssignee(id, assigneeId, assigneeName);
    co_await std::move(stored);
}

Task<void> CachedWorkOrderRepository::remove(UniqueId id) {
    auto sent = m_remote->remove(id);
    co_await std::move(sent);
    auto stored = m_local->remove(id);
    co_await std::move(stored);
}

Task<std::optional<QList<WorkOrder>>> CachedWorkOrderRepository::replacedFromBackend() {
    try {
        auto fetched = m_remote->listAll();
        QList<WorkOrder> orders = co_await std::move(fetched);
        // The list is copied into the call, not moved, because it is still returned below.
        auto replaced = m_local->replaceAll(orders);
        co_await std::move(replaced);
        co_return orders;
    } catch (...) {
        // The backend's error is dropped: the local copy answers instead.
        co_return std::nullopt;
    }
}

} // namespace vemlok
