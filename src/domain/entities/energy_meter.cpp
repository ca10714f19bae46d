/*
 * Instantiates EntityValue<EnergyMeter> with toJson(), which the header declares extern.
 */
#include "domain/entities/energy_meter.h"

#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<EnergyMeter>;

} // namespace vemlok
