/*
 * Holds the one explicit instantiation that the header's extern declaration relies on.
 */
#include "domain/entities/transfer_bundle.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<TransferBundle>;

} // namespace vemlok
