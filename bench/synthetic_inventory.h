#pragma once

#include "shared/services/property/property_models.h"

#include <QList>

namespace vemlok::bench {

// Records of one company with Swedish street names, cities, postal codes and an alias each; the
// street number runs from 0 to 119, so a query for one street and number finds one record in 120.
QList<PropertyWebsiteRecord> syntheticInventory(int count);

} // namespace vemlok::bench
