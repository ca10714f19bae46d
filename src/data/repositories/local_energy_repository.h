#pragma once

#include "domain/repositories/energy_repository.h"

namespace vemlok {

class AppDatabase;

// Energy meters and readings, kept only in the local database.
class LocalEnergyRepository final : public EnergyRepository {
public:
    explicit LocalEnergyRepository(AppDatabase& database);

    // In the table's order.
    Task<QList<EnergyReading>> readingsForMeter(UniqueId meterId, std::optional<Timestamp> from,
                                                std::optional<Timestamp> to) override;
    // Plain inserts: an id that is already stored fails.
    Task<EnergyReading> saveReading(EnergyReading reading) override;
    Task<EnergyMeter> saveMeter(EnergyMeter meter) override;

private:
    AppDatabase& m_database;
};

} // namespace vemlok
