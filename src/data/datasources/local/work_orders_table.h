/*
 * Describes the work_orders table to the typed SQL layer: a db type that RecordReader fills from
 * result rows, and a companion set whose present columns insertRow and updateRows write. Both
 * derive their column names from the fields() lists, so assigneeId is assignee_id in either
 * direction. There are no list columns, hence no separate parsed row type.
 */
#pragma once

#include "core/values/field_list.h"
#include "data/datasources/local/column_value.h"

namespace vemlok {

namespace db {

// A row of work_orders as stored. Distinct from the domain entity of the same name.
struct WorkOrder final : FieldValue<WorkOrder> {
    // A NULL in this or another member that is not optional raises TypeError on reading.
    QString id;
    QString companyId;
    QString propertyId;
    std::optional<QString> unitId;
    QString title;
    std::optional<QString> description;
    // Any stored text is accepted; the value is not checked against a set of states here.
    QString status;
    std::optional<QString> assigneeId;
    std::optional<QString> assigneeName;
    std::optional<Timestamp> dueDate;
    Timestamp createdAt;

    static constexpr std::string_view typeName = "WorkOrder";
    // Has to follow the declaration order, because RecordReader fills the members by position; two
    // swapped texts such as title and status would go unnoticed by the compiler.
    static constexpr auto fields() {
        return std::tuple{field("id", &WorkOrder::id),
                          field("companyId", &WorkOrder::companyId),
                          field("propertyId", &WorkOrder::propertyId),
                          field("unitId", &WorkOrder::unitId),
                          field("title", &WorkOrder::title),
                          field("description", &WorkOrder::description),
                          field("status", &WorkOrder::status),
                          field("assigneeId", &WorkOrder::assigneeId),
                          field("assigneeName", &WorkOrder::assigneeName),
                          field("dueDate", &WorkOrder::dueDate),
                          field("createdAt", &WorkOrder::createdAt)};
    }
    bool operator==(const WorkOrder&) const = default;
};

} // namespace db

// The columns of a work_orders row to write: each present (possibly NULL) or absent.
struct WorkOrdersCompanion final : FieldValue<WorkOrdersCompanion> {
    Value<QString> id;
    Value<QString> companyId;
    Value<QString> propertyId;
    // Present without a value writes NULL and so clears the unit; absent leaves the stored one
    // alone in an update.
    Value<std::optional<QString>> unitId;
    Value<QString> title;
    Value<std::optional<QString>> description;
    Value<QString> status;
    Value<std::optional<QString>> assigneeId;
    Value<std::optional<QString>> assigneeName;
    Value<std::optional<Timestamp>> dueDate;
    Value<Timestamp> createdAt;
    // Written only when present, and left untouched when an insert turns into an update on
    // conflict.
    Value<qint64> rowid;

    // The insert form: the columns every insert needs; the others stay absent unless set.
    static WorkOrdersCompanion insert(QString id, QString companyId, QString propertyId, QString title);

    static constexpr std::string_view typeName = "WorkOrdersCompanion";
    // Used in the SQL and to find the schema that writeRows checks against.
    static constexpr std::string_view tableName = "work_orders";
    // A member not listed here would be skipped by every write, even when set.
    static constexpr auto fields() {
        using C = WorkOrdersCompanion;
        return std::tuple{field("id", &C::id),
                          field("companyId", &C::companyId),
                          field("propertyId", &C::propertyId),
                          field("unitId", &C::unitId),
                          field("title", &C::title),
                          field("description", &C::description),
                          field("status", &C::status),
                          field("assigneeId", &C::assigneeId),
                          field("assigneeName", &C::assigneeName),
                          field("dueDate", &C::dueDate),
                          field("createdAt", &C::createdAt),
                          field("rowid", &C::rowid)};
    }
    bool operator==(const WorkOrdersCompanion&) const = default;
};

} // namespace vemlok
