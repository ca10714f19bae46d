#pragma once

#include "domain/repositories/data_stats_service.h"

#include <memory>

namespace vemlok {

class ApiClient;
class LocalDataStatsService;

// The counts of the backend, or of the local database whenever the backend fails in any way (with
// one line in the log "RemoteDataStatsService").
class RemoteDataStatsService final : public DataStatsService {
public:
    RemoteDataStatsService(std::shared_ptr<ApiClient> client, std::shared_ptr<LocalDataStatsService> local);

    // A failure of the local counts reaches the caller.
    Task<DataStats> getStats(std::optional<QString> companyId) override;

private:
    Task<std::optional<DataStats>> fromBackend(QString companyId);

    std::shared_ptr<ApiClient> m_client;
    std::shared_ptr<LocalDataStatsService> m_local;
};

} // namespace vemlok
