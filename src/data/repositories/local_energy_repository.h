#pragma once

#include "domain/repositories/energy_repository.h"

#include <memory>

namespace vemlok {

class AppDatabase;

// Energy meters and readings, kept only in the local database.
class LocalEnergyRepository final : public EnergyRepository {
public:
    explicit LocalEnergyRepository(std::shared_ptr<AppDatabase> database);

    // In the table's order.
    Task<QList<EnergyReading>> readingsForMeter(UniqueId meterId, std::optional<Timestamp> from,
                                                std::optional<Timestamp> to) override;
    // Plain inserts: an id that is already stored fails.
    Task<EnergyReading> saveReading(EnergyReading reading) override;
    Task<EnergyMeter> saveMeter(EnergyMeter meter) override;
    Task<bool> hasMeter(UniqueId meterId) override;

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace vemlok
