/*
 * Turns transfer operations into calls on one backend path and reads the JSON answers back into
 * entities. Creating and answering a transfer go through WritePath, each with its own write kind,
 * while listing fetches from the client directly. Signing and both bundle operations hand back a
 * failed task without contacting the backend, and delivery completes at once without a request.
 */
#include "shared/services/transfer/http_transfer_service.h"

#include "core/async/task.h"
#include "core/network/api_client.h"
#include "domain/entities/signature.h"
#include "domain/entities/transfer_bundle.h"
#include "domain/entities/transfer_request.h"
#include "shared/services/network/write_kinds.h"
#include "shared/services/network/write_path.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QString transfersPath = QStringLiteral("/api/transfers");

} // namespace

HttpTransferService::HttpTransferService(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

Task<TransferRequest> HttpTransferService::createTransfer(UniqueId propertyId, UniqueId fromCompanyId,
                                                          UniqueId toCompanyId) {
    // Lives in the coroutine frame across the await, so it outlasts the send that it started.
    const WritePath writes(m_client);
    ApiRequest request{.path = transfersPath,
                       .body = nlohmann::ordered_json{{"propertyId", propertyId.value().toStdString()},
                                                      {"fromCompanyId", fromCompanyId.value().toStdString()},
                                                      {"toCompanyId", toCompanyId.value().toStdString()}}};
    auto sent = writes.send(writeKinds::transferCreate, std::move(request));
    const ApiResponse response = co_await std::move(sent);
    co_return TransferRequest::fromJson(response.data);
}

Task<QList<TransferRequest>> HttpTransferService::listForCompany(UniqueId companyId) {
    // Once copied into the coroutine frame, the pointer keeps the client alive during the await
    // even if this service is destroyed meanwhile.
    const auto client = m_client;
    auto fetched =
        client->fetch(ApiRequest{.path = transfersPath, .query = {{"companyId", companyId.value()}}});
    const ApiResponse response = co_await std::move(fetched);
    QList<TransferRequest> requests;
    // Entries that are not objects are dropped instead of failing the call: an array of one object
    // and one number yields one request at most.
    if (response.data.is_array())
        for (const auto& element : response.data)
            if (element.is_object())
                requests.append(TransferRequest::fromJson(element));
    co_return requests;
}

Task<TransferRequest> HttpTransferService::respond(TransferRequest request, bool accept) {
    const WritePath writes(m_client);
    // The id goes through pathSegment because it has to stay a single segment of the path. If that
    // leaves an id of 17 as it is, the path is /api/transfers/17/respond.
    ApiRequest answer{.path = transfersPath + QLatin1Char('/') + pathSegment(request.id.value()) +
                              QLatin1String("/respond"),
                      .body = nlohmann::ordered_json{{"accept", accept}}};
    // The owning company answers: among its transfers a lost answer is looked for.
    answer.extras.insert(writeKinds::companyExtra, request.fromCompanyId.value());
    auto sent = writes.send(writeKinds::transferResponse, std::move(answer));
    const ApiResponse response = co_await std::move(sent);
    co_return TransferRequest::fromJson(response.data);
}

Task<Signature> HttpTransferService::sign(TransferRequest, UniqueId) {
    // The error travels in the task, so the caller meets it where it awaits, as it would a failed
    // request.
    return makeFailedTask<Signature>(UnsupportedOperationError(
        QStringLiteral("Transfer signatures are not supported in remote mode yet.")));
}

Task<void> HttpTransferService::deliver(TransferRequest) {
    return makeReadyTask();
}

Task<TransferBundle> HttpTransferService::buildBundle(TransferRequest) {
    return makeFailedTask<TransferBundle>(
        UnsupportedOperationError(QStringLiteral("Transfer bundles are not supported in remote mode yet.")));
}

Task<QByteArray> HttpTransferService::exportBundleZip(TransferRequest) {
    return makeFailedTask<QByteArray>(UnsupportedOperationError(
        QStringLiteral("Transfer bundle export is not supported in remote mode yet.")));
}

Task<void> HttpTransferService::setMaskedFields(UniqueId transferId, MaskedFields fields) {
    // Replaces whatever was stored for this transfer; the new fields are not merged with earlier
    // ones.
    m_maskedFields.insert(transferId.value(), std::move(fields));
    return makeReadyTask();
}

} // namespace vemlok
