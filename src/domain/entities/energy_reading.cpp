/*
 * Instantiates EntityValue<EnergyReading> with toJson(), which the header declares extern.
 */
#include "domain/entities/energy_reading.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<EnergyReading>;

} // namespace vemlok
