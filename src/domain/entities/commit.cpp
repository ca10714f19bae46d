/*
 * Instantiates EntityValue<Commit> with toJson(), which the header declares extern.
 */
#include "domain/entities/commit.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<Commit>;

} // namespace vemlok
