/*
 * Instantiates EntityValue<Equipment> with toJson(), which the header declares extern.
 */
#include "domain/entities/equipment.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<Equipment>;

} // namespace vemlok
