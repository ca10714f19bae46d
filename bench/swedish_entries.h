#pragma once

#include "core/time/timestamp.h"
#include "data/datasources/local/tables.h"

#include <vector>

namespace vemlok::bench {

// Journal entries with Swedish text as a property company writes them, the same for the same
// seed: five companies, twenty components, dates over the three years before `newest`.
std::vector<ZevivovCompanion> swedishEntries(int count, unsigned seed, Timestamp newest);

} // namespace vemlok::bench
