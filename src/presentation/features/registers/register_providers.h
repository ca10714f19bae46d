#pragma once

#include "core/providers/future_provider.h"

#include <QList>

namespace vemlok {

struct EnergyMeter;
struct EnergyReading;
struct Project;

// The demonstration meter, stored on first use when the database does not hold it yet. Kept for
// the run, like the two lists below.
extern const FutureProvider<EnergyMeter> meterProvider;

// The demonstration meter's readings after one new reading of the current time has been stored.
extern const FutureProvider<QList<EnergyReading>> readingsProvider;

// The projects of the demonstration property, of every company.
extern const FutureProvider<QList<Project>> projectsProvider;

} // namespace vemlok
