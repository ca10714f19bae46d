/*
 * Binds the statistics and reindex interfaces to their implementations, both working on the
 * database that appDatabaseProvider gives. Callers see the interfaces alone, so an implementation
 * can be exchanged here without touching them.
 */
#include "data/services/service_providers.h"

#include "data/datasources/local/app_database_provider.h"
#include "data/services/local_data_stats_service.h"
#include "data/services/local_reindex_service.h"
#include "data/services/remote_data_stats_service.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/ocr/ocr_service.h"

namespace vemlok {

const Provider<std::shared_ptr<DataStatsService>>
    dataStatsServiceProvider(QStringLiteral("dataStatsServiceProvider"),
                             [](Ref& ref) -> std::shared_ptr<DataStatsService> {
                                 // The local counts service is created for this one owner, which
                                 // consults it when the backend gives no counts.
                                 return std::make_shared<RemoteDataStatsService>(
                                     createCommitApiClient(ref),
                                     std::make_shared<LocalDataStatsService>(ref.read(appDatabaseProvider)));
                             });

const Provider<std::shared_ptr<ReindexService>>
    reindexServiceProvider(QStringLiteral("reindexServiceProvider"),
                           [](Ref& ref) -> std::shared_ptr<ReindexService> {
                               // Both dependencies are read from their providers rather than
                               // created here.
                               return std::make_shared<LocalReindexService>(ref.read(appDatabaseProvider),
                                                                            ref.read(ocrServiceProvider));
                           });

} // namespace vemlok
