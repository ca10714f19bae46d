#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "shared/services/property/property_models.h"

#include <QList>

#include <chrono>
#include <memory>
#include <optional>

namespace vemlok {

// The property records the signed-in user may see, over every company in scope, each company's
// loaded one after the other; the first of a company's fingerprint wins. A user limited to some
// properties sees only those and the company-wide records, except a private customer, who sees the
// whole company. While
// watched it reloads itself every 5 seconds, and it starts the compliance task pass on the
// records before the limit, in the background, at most one at a time and 120 seconds after the
// last one ended.
extern const FutureProvider<QList<PropertyWebsiteRecord>> propertyInventoryProvider;

// The compliance task passes of the run, the inventory's and the work-order list's: one at a time,
// the next no sooner than 120 seconds after the last one ended.
class CompliancePassGate final {
public:
    // True when a pass may start now; the caller then calls finish when it ends.
    bool tryStart();
    void finish();

private:
    bool m_running = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastFinished;
};

// Kept for the whole run.
extern const Provider<std::shared_ptr<CompliancePassGate>> compliancePassGateProvider;

// An inventory of more records than this is worked over on a worker, not on the UI thread: a pass
// over 50,000 records takes more than a frame, one over a shorter list well under one.
inline constexpr qsizetype largeInventory = 2'000;

} // namespace vemlok
