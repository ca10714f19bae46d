/*
 * Builds the repositories from the local database and, when a backend is set, the API client. For
 * entries and work orders the base URL decides at creation between the local repository alone and
 * a cached one that takes the remote and that same local repository; the other providers hand out
 * local ones without asking for the URL. The providers are globals whose functions run only when a
 * provider is read. They name providers from other source files, whose globals have no set order
 * of construction, so none may be read before main starts.
 */
#include "data/repositories/repository_providers.h"

#include "data/datasources/local/app_database_provider.h"
#include "data/repositories/cached_commit_repository.h"
#include "data/repositories/cached_work_order_repository.h"
#include "data/repositories/local_commit_repository.h"
#include "data/repositories/local_document_repository.h"
#include "data/repositories/local_draft_commit_repository.h"
#include "data/repositories/local_energy_repository.h"
#include "data/repositories/local_equipment_repository.h"
#include "data/repositories/local_project_repository.h"
#include "data/repositories/local_work_order_repository.h"
#include "data/repositories/remote_commit_repository.h"
#include "data/repositories/remote_work_order_repository.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/ocr/ocr_service.h"

namespace vemlok {

// A base URL of blanks counts as set: only an empty one means there is no backend.
const Provider<std::shared_ptr<CommitRepository>> commitRepositoryProvider(
    QStringLiteral("commitRepositoryProvider"), [](Ref& ref) -> std::shared_ptr<CommitRepository> {
        // Needed in both cases: returned as it is without a backend, handed to the cached
        // repository with one.
        auto local = std::make_shared<LocalCommitRepository>(ref.read(appDatabaseProvider));
        if (ref.read(commitApiBaseUrlProvider).isEmpty())
            return local;
        return std::make_shared<CachedCommitRepository>(
            std::make_shared<RemoteCommitRepository>(createCommitApiClient(ref)), std::move(local));
    });

// The return type is spelled out because the two returns give different shared_ptr types; without
// it the lambda would not compile.
const Provider<std::shared_ptr<WorkOrderRepository>> workOrderRepositoryProvider(
    QStringLiteral("workOrderRepositoryProvider"), [](Ref& ref) -> std::shared_ptr<WorkOrderRepository> {
        auto local = std::make_shared<LocalWorkOrderRepository>(ref.read(appDatabaseProvider));
        if (ref.read(commitApiBaseUrlProvider).isEmpty())
            return local;
        // The remote side needs the session as well, to find the companies listAll asks for; the
        // entries' remote gets its company id with each read instead.
        return std::make_shared<CachedWorkOrderRepository>(
            std::make_shared<RemoteWorkOrderRepository>(createCommitApiClient(ref), ref.read(authProvider)),
            std::move(local));
    });

const Provider<std::shared_ptr<DocumentRepository>> documentRepositoryProvider(
    QStringLiteral("documentRepositoryProvider"), [](Ref& ref) -> std::shared_ptr<DocumentRepository> {
        ref.watch(ocrServiceProvider); // not used by the search yet
        return std::make_shared<LocalDocumentRepository>(ref.read(appDatabaseProvider));
    });

const Provider<std::shared_ptr<DraftCommitRepository>>
    draftCommitRepositoryProvider(QStringLiteral("draftCommitRepositoryProvider"),
                                  [](Ref& ref) -> std::shared_ptr<DraftCommitRepository> {
                                      // Reads the database but drops the result: the repository is
                                      // made without it.
                                      ref.read(appDatabaseProvider);
                                      return std::make_shared<LocalDraftCommitRepository>();
                                  });

const Provider<std::shared_ptr<EnergyRepository>> energyRepositoryProvider(
    QStringLiteral("energyRepositoryProvider"), [](Ref& ref) -> std::shared_ptr<EnergyRepository> {
        return std::make_shared<LocalEnergyRepository>(ref.read(appDatabaseProvider));
    });

const Provider<std::shared_ptr<EquipmentRepository>> equipmentRepositoryProvider(
    QStringLiteral("equipmentRepositoryProvider"), [](Ref& ref) -> std::shared_ptr<EquipmentRepository> {
        return std::make_shared<LocalEquipmentRepository>(ref.read(appDatabaseProvider));
    });

const Provider<std::shared_ptr<ProjectRepository>> projectRepositoryProvider(
    QStringLiteral("projectRepositoryProvider"), [](Ref& ref) -> std::shared_ptr<ProjectRepository> {
        return std::make_shared<LocalProjectRepository>(ref.read(appDatabaseProvider));
    });

} // namespace vemlok
