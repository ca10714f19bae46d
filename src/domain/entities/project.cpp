/*
 * Instantiates EntityValue<Project> with toJson(), which the header declares extern.
 */
#include "domain/entities/project.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<Project>;

} // namespace vemlok
