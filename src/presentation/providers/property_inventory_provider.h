#pragma once

#include "core/providers/future_provider.h"
#include "shared/services/property/property_models.h"

#include <QList>

namespace vemlok {

// The property records the signed-in user may see, over every company in scope, each company's
// loaded one after the other; the first of a company's fingerprint wins. A user limited to some
// properties sees only those and the company-wide records, except a private customer, who sees the
// whole company. While
// watched it reloads itself every 5 seconds, and it starts the compliance task pass on the
// records before the limit, in the background, at most one at a time and 120 seconds after the
// last one ended.
extern const FutureProvider<QList<PropertyWebsiteRecord>> propertyInventoryProvider;

// An inventory of more records than this is worked over on a worker, not on the UI thread: a pass
// over 50,000 records takes more than a frame, one over a shorter list well under one.
inline constexpr qsizetype largeInventory = 2'000;

} // namespace vemlok
