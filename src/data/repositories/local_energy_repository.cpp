/*
 * Stores meters and readings through insertAndReturn and queries them with jobs run on the shared
 * AppDatabase. readingsForMeter builds its SQL from the bounds it is given, and hasMeter answers
 * from a single existence query. saveReading does not call hasMeter, so a caller that wants a
 * clear answer about a missing meter has to ask first.
 */
#include "data/repositories/local_energy_repository.h"

#include "data/datasources/local/register_tables.h"
#include "data/repositories/local_rows.h"
#include "domain/entities/energy_meter.h"
#include "domain/entities/energy_reading.h"

namespace vemlok {

LocalEnergyRepository::LocalEnergyRepository(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

Task<QList<EnergyReading>> LocalEnergyRepository::readingsForMeter(UniqueId meterId,
                                                                   std::optional<Timestamp> from,
                                                                   std::optional<Timestamp> to) {
    return m_database->run([meterId = meterId.value(), from, to](SQLite::Database& db) {
        std::string sql = "SELECT * FROM energy_readings WHERE meter_id = ?";
        // Each condition is added together with its value, so that the values stay in the order of
        // the placeholders. With just an upper bound the text ends in "meter_id = ? AND timestamp
        // <= ?" and the values are the meter and that bound; with neither bound the meter's
        // readings are returned without a time limit.
        std::vector<SqlValue> values{toSqlValue(meterId)};
        // Bounds compare in the stored form, whole seconds, and include their own second.
        if (from) {
            sql += " AND timestamp >= ?";
            values.push_back(toSqlValue(*from));
        }
        if (to) {
            sql += " AND timestamp <= ?";
            values.push_back(toSqlValue(*to));
        }
        SQLite::Statement statement(db, sql);
        bindValues(statement, values);
        return readRecords<db::EnergyReading>(statement, [](const db::EnergyReading& row) {
            return EnergyReading{.id = UniqueId(row.id),
                                 .meterId = UniqueId(row.meterId),
                                 .timestamp = row.timestamp,
                                 .value = row.value,
                                 .unit = row.unit};
        });
    });
}

Task<EnergyReading> LocalEnergyRepository::saveReading(EnergyReading reading) {
    auto set = EnergyReadingsCompanion::insert(reading.id.value(), reading.meterId.value(), reading.timestamp,
                                               reading.value);
    set.unit = reading.unit;
    // The companion already holds its own copies, so the reading can be moved on and returned once
    // the insert is done.
    return insertAndReturn(*m_database, std::move(set), std::move(reading));
}

Task<EnergyMeter> LocalEnergyRepository::saveMeter(EnergyMeter meter) {
    auto set =
        EnergyMetersCompanion::insert(meter.id.value(), meter.companyId.value(), meter.propertyId.value());
    set.label = meter.label;
    set.type = meter.type;
    return insertAndReturn(*m_database, std::move(set), std::move(meter));
}

Task<bool> LocalEnergyRepository::hasMeter(UniqueId meterId) {
    return m_database->run([meterId = meterId.value()](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT EXISTS (SELECT 1 FROM energy_meters WHERE id = ?)");
        bindValue(statement, 1, toSqlValue(meterId));
        // SELECT EXISTS always yields one row, holding 0 or 1, so the column is read without
        // checking whether a row came.
        statement.executeStep();
        return statement.getColumn(0).getInt() != 0;
    });
}

} // namespace vemlok
