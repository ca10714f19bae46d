/*
 * Prints DataStats field by field in failed comparisons; GoogleTest finds the function by
 * argument-dependent lookup, so it must share the type's namespace.
 */
#pragma once

#include "domain/entities/data_stats.h"

#include <ostream>

namespace vemlok {

inline void PrintTo(const DataStats& s, std::ostream* out) {
    *out << "{zevivov " << s.zevivov << ", documents " << s.documents << ", workorders " << s.workorders
         << ", equipments " << s.equipments << ", projects " << s.projects << ", energyReadings "
         << s.energyReadings << "}";
}

} // namespace vemlok
