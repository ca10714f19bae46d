/*
 * Counts rows of the local tables, for one company or for the whole database. getStats trims the
 * company id and runs its six counts in one job on the database. An empty id stands for no filter
 * in each helper, and that one test decides both the WHERE text and the binding, which must agree.
 */
#include "data/services/local_data_stats_service.h"

#include "core/async/task.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/sql.h"
#include "domain/entities/data_stats.h"

namespace vemlok {

namespace {

enum class Deleted { Counted, LeftOut };

// The SQL must hold one placeholder exactly when companyId is not empty, and name its result c.
// COUNT gives a row even for an empty table, so the step's result is not tested.
qint64 count(SQLite::Database& db, const std::string& sql, const QString& companyId) {
    SQLite::Statement statement(db, sql);
    if (!companyId.isEmpty())
        bindValue(statement, 1, toSqlValue(companyId));
    statement.executeStep();
    return statement.getColumn("c").getInt64();
}

// The table names are this file's own texts, never input.
qint64 countTable(SQLite::Database& db, std::string_view table, const QString& companyId,
                  Deleted deleted = Deleted::Counted) {
    std::vector<std::string> conditions;
    // LeftOut fits just the tables that have a deleted_at column; getStats asks for it on two of
    // them.
    if (deleted == Deleted::LeftOut)
        conditions.emplace_back("deleted_at IS NULL");
    if (!companyId.isEmpty())
        conditions.emplace_back("company_id = ?");
    std::string sql = "SELECT COUNT(*) AS c FROM " + std::string(table);
    for (std::size_t i = 0; i < conditions.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    return count(db, sql, companyId);
}

qint64 countEnergyReadings(SQLite::Database& db, const QString& companyId) {
    if (companyId.isEmpty())
        return count(db, "SELECT COUNT(*) AS c FROM energy_readings", companyId);
    // The company is reached through the meter, so a reading without a meter row is left out here,
    // though the count above includes it.
    return count(
        db,
        "SELECT COUNT(er.id) AS c FROM energy_readings er JOIN energy_meters m ON m.id = er.meter_id "
        "WHERE m.company_id = ?",
        companyId);
}

} // namespace

LocalDataStatsService::LocalDataStatsService(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

Task<DataStats> LocalDataStatsService::getStats(std::optional<QString> companyId) {
    return m_database->run([companyId = companyId.value_or(QString()).trimmed()](SQLite::Database& db) {
        return DataStats{.zevivov = countTable(db, "zevivov", companyId, Deleted::LeftOut),
                         .documents = countTable(db, "documents", companyId, Deleted::LeftOut),
                         .workorders = countTable(db, "work_orders", companyId),
                         .equipments = countTable(db, "equipments", companyId),
                         .projects = countTable(db, "projects", companyId),
                         .energyReadings = countEnergyReadings(db, companyId)};
    });
}

} // namespace vemlok
