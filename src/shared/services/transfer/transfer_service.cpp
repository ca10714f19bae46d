/*
 * Decides, by whether a backend base URL is configured, if transfers go to the backend or stay in
 * memory; callers see only the interface.
 */
#include "shared/services/transfer/transfer_service.h"

#include "shared/config/server_config.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/transfer/http_transfer_service.h"
#include "shared/services/transfer/in_memory_transfer_service.h"

namespace vemlok {

const Provider<std::shared_ptr<TransferService>>
    transferServiceProvider(QStringLiteral("transferServiceProvider"),
                            [](Ref& ref) -> std::shared_ptr<TransferService> {
                                // The backend client is created only past this test, so the
                                // in-memory service runs without one.
                                if (ref.read(commitApiBaseUrlProvider).isEmpty())
                                    return std::make_shared<InMemoryTransferService>();
                                return std::make_shared<HttpTransferService>(createCommitApiClient(ref));
                            });

} // namespace vemlok
