#pragma once

#include "domain/repositories/data_stats_service.h"

#include <memory>

namespace vemlok {

class AppDatabase;

// The counts of the local database. Entries and documents marked deleted are left out.
class LocalDataStatsService final : public DataStatsService {
public:
    explicit LocalDataStatsService(std::shared_ptr<AppDatabase> database);

    // Readings count for the company that owns their meter.
    Task<DataStats> getStats(std::optional<QString> companyId) override;

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace vemlok
