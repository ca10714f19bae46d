/*
 * Instantiates EntityValue<Document> with toJson(), which the header declares extern.
 */
#include "domain/entities/document.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<Document>;

} // namespace vemlok
