/*
 * Fills the minimal insert set for work_orders, leaving status and createdAt absent although their
 * row members cannot hold NULL.
 */
#include "data/datasources/local/work_orders_table.h"

namespace vemlok {

WorkOrdersCompanion WorkOrdersCompanion::insert(QString id, QString companyId, QString propertyId,
                                                QString title) {
    WorkOrdersCompanion set;
    set.id = std::move(id);
    set.companyId = std::move(companyId);
    set.propertyId = std::move(propertyId);
    set.title = std::move(title);
    return set;
}

} // namespace vemlok
