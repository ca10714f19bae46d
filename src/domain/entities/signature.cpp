/*
 * Instantiates EntityValue<Signature> and its toJson() in this one source file.
 */
#include "domain/entities/signature.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<Signature>;

} // namespace vemlok
