/*
 * Keeps work orders in the table work_orders, where create, the status, date and assignee updates
 * and remove work on one id, while upsertAll and replaceAll write whole lists. Both list writers
 * take their rows from fullRows, which adds a creation time to what insertForm fills in; create
 * uses insertForm alone. The updates by id pass updateById a companion with just the changed
 * columns. CachedWorkOrderRepository calls replaceAll after a full fetch and upsertAll for an
 * order the backend has just created.
 */
#include "data/repositories/local_work_order_repository.h"

#include "data/datasources/local/work_orders_table.h"
#include "data/repositories/local_rows.h"
#include "domain/entities/work_order.h"

namespace vemlok {

namespace {

const QString defaultStatus = QStringLiteral("open");

// Every column but the creation time.
WorkOrdersCompanion insertForm(const WorkOrder& order) {
    auto set = WorkOrdersCompanion::insert(order.id.value(), order.companyId.value(),
                                           order.propertyId.value(), order.title);
    set.unitId = idText(order.unitId);
    set.description = order.description;
    set.status = order.status.value_or(defaultStatus);
    set.assigneeId = idText(order.assigneeId);
    set.assigneeName = order.assigneeName;
    set.dueDate = order.dueDate;
    return set;
}

std::vector<WorkOrdersCompanion> fullRows(const QList<WorkOrder>& orders) {
    // Read once, so orders without a creation time of their own share the same one; an order that
    // has one keeps it.
    const Timestamp now = Timestamp::now();
    std::vector<WorkOrdersCompanion> sets;
    sets.reserve(std::size_t(orders.size()));
    for (const WorkOrder& order : orders) {
        WorkOrdersCompanion set = insertForm(order);
        set.createdAt = order.createdAt.value_or(now);
        sets.push_back(std::move(set));
    }
    return sets;
}

WorkOrder toWorkOrder(const db::WorkOrder& row) {
    return WorkOrder{.id = UniqueId(row.id),
                     .companyId = UniqueId(row.companyId),
                     .propertyId = UniqueId(row.propertyId),
                     .unitId = idOf(row.unitId),
                     .title = row.title,
                     .description = row.description,
                     .status = row.status,
                     .dueDate = row.dueDate,
                     .createdAt = row.createdAt,
                     .assigneeId = idOf(row.assigneeId),
                     .assigneeName = row.assigneeName};
}

// Columns left unset in the companion keep their stored values. An id that is not stored changes
// no row and raises no error.
Task<void> updateById(AppDatabase& database, WorkOrdersCompanion set, const UniqueId& id) {
    return database.run([set = std::move(set), id = id.value()](SQLite::Database& db) {
        const SqlValue where[] = {toSqlValue(id)};
        updateRows(db, set, "id = ?", where);
    });
}

} // namespace

LocalWorkOrderRepository::LocalWorkOrderRepository(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

Task<QList<WorkOrder>> LocalWorkOrderRepository::listAll() {
    return m_database->run([](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT * FROM work_orders");
        return readRecords<db::WorkOrder>(statement, toWorkOrder);
    });
}

Task<WorkOrder> LocalWorkOrderRepository::create(WorkOrder order) {
    auto inserted = m_database->run([set = insertForm(order)](SQLite::Database& db) { insertRow(db, set); });
    co_await std::move(inserted);
    // The row is not read back: an order given without a status is stored as "open" but returned
    // here still without one.
    co_return order;
}

Task<void> LocalWorkOrderRepository::updateStatus(UniqueId id, QString status) {
    WorkOrdersCompanion set;
    set.status = std::move(status);
    return updateById(*m_database, std::move(set), id);
}

Task<void> LocalWorkOrderRepository::updateDueDate(UniqueId id, std::optional<Timestamp> dueDate) {
    WorkOrdersCompanion set;
    set.dueDate = dueDate;
    return updateById(*m_database, std::move(set), id);
}

Task<void> LocalWorkOrderRepository::updateAssignee(UniqueId id, std::optional<UniqueId> assigneeId,
                                                    std::optional<QString> assigneeName) {
    WorkOrdersCompanion set;
    // Id and name go into one UPDATE, so the row never holds the new id beside the old name.
    set.assigneeId = idText(assigneeId);
    set.assigneeName = std::move(assigneeName);
    return updateById(*m_database, std::move(set), id);
}

Task<void> LocalWorkOrderRepository::remove(UniqueId id) {
    return m_database->run([id = id.value()](SQLite::Database& db) {
        SQLite::Statement statement(db, "DELETE FROM work_orders WHERE id = ?");
        bindValue(statement, 1, toSqlValue(id));
        statement.exec();
    });
}

Task<void> LocalWorkOrderRepository::upsertAll(QList<WorkOrder> orders) {
    // Nothing to write, so no database job is started.
    if (orders.isEmpty())
        return makeReadyTask();
    return m_database->run([sets = fullRows(orders)](SQLite::Database& db) {
        insertRows<WorkOrdersCompanion>(db, sets, OnConflict::Update);
    });
}

Task<void> LocalWorkOrderRepository::replaceAll(QList<WorkOrder> orders) {
    return m_database->run([sets = fullRows(orders)](SQLite::Database& db) {
        // Delete and insert share a transaction: if an insert fails, the old orders are kept and
        // the table is not left empty. An empty list has no early return here, unlike in
        // upsertAll, because it has to clear the table: 5 stored orders and an empty list leave 0.
        inTransaction(db, [&] {
            db.exec("DELETE FROM work_orders");
            insertRows<WorkOrdersCompanion>(db, sets);
        });
    });
}

Task<void> LocalWorkOrderRepository::reassignPropertyCompany(UniqueId propertyId, UniqueId newCompanyId) {
    WorkOrdersCompanion set;
    // CachedWorkOrderRepository::listCached filters on this column, so moving an order to another
    // company changes which users see it there.
    set.companyId = newCompanyId.value();
    return m_database->run([set = std::move(set), propertyId = propertyId.value()](SQLite::Database& db) {
        const SqlValue where[] = {toSqlValue(propertyId)};
        updateRows(db, set, "property_id = ?", where);
    });
}

} // namespace vemlok
