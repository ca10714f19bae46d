#pragma once

#include <QList>

#include <optional>

namespace vemlok {

struct EnergyMeter;
struct EnergyReading;
class Timestamp;
class UniqueId;
template <typename T>
class Task;

// The energy meters of properties and their readings.
class EnergyRepository {
public:
    virtual ~EnergyRepository() = default;

    // The meter's readings, optionally within from and to (both inclusive, in whole seconds).
    virtual Task<QList<EnergyReading>> readingsForMeter(UniqueId meterId, std::optional<Timestamp> from,
                                                        std::optional<Timestamp> to) = 0;
    virtual Task<EnergyReading> saveReading(EnergyReading reading) = 0;
    virtual Task<EnergyMeter> saveMeter(EnergyMeter meter) = 0;
    // Whether a meter with this id is stored.
    virtual Task<bool> hasMeter(UniqueId meterId) = 0;
};

} // namespace vemlok
