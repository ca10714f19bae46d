/*
 * Holds the one explicit instantiation that the header's extern declaration relies on.
 */
#include "domain/entities/work_order.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<WorkOrder>;

} // namespace vemlok
