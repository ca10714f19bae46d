/*
 * Runs the transfer cycle on lists held by the object: creation appends a request as pendingSign,
 * an answer or a second signature changes the status of the stored request, and delivery depends
 * on that status. Callers get copies, so a request they hold keeps its old status; respond, sign
 * and deliver take only the id from it and look up the stored one. The work is done before each
 * call returns, and the task merely carries the result or the error.
 */
#include "shared/services/transfer/in_memory_transfer_service.h"

#include "core/async/task.h"
#include "core/time/timestamp.h"
#include "shared/services/transfer/transfer_bundle_zip.h"

namespace vemlok {
namespace {

// The bundle id follows from the request id alone: request 17 gives b_17 each time, so repeated
// builds share the id and differ in createdAt.
TransferBundle bundleFor(const TransferRequest& request) {
    return TransferBundle{.id = UniqueId(QLatin1String("b_") + request.id.value()),
                          .transferRequestId = request.id,
                          .includedCommitIds = {},
                          .createdAt = Timestamp::now()};
}

} // namespace

Task<TransferRequest> InMemoryTransferService::createTransfer(UniqueId propertyId, UniqueId fromCompanyId,
                                                              UniqueId toCompanyId) {
    // Two requests made within one millisecond still get ids of their own.
    m_lastId = std::max(Timestamp::now().millisecondsSinceEpoch(), m_lastId + 1);
    // The id taken above rises even when the clock stands still or is set back: after 1000, a
    // clock at 1000 or at 400 gives 1001. find() relies on ids being unique.
    const TransferRequest request{.id = UniqueId(QString::number(m_lastId)),
                                  .propertyId = std::move(propertyId),
                                  .fromCompanyId = std::move(fromCompanyId),
                                  .toCompanyId = std::move(toCompanyId),
                                  .status = TransferStatus::pendingSign};
    m_requests.append(request);
    return makeReadyTask(request);
}

Task<QList<TransferRequest>> InMemoryTransferService::listForCompany(UniqueId companyId) {
    QList<TransferRequest> involved;
    // Both sides are tested together, so a request whose two companies are the same is listed
    // once. The order is that of creation.
    for (const TransferRequest& request : std::as_const(m_requests))
        if (request.fromCompanyId == companyId || request.toCompanyId == companyId)
            involved.append(request);
    return makeReadyTask(involved);
}

Task<TransferRequest> InMemoryTransferService::respond(TransferRequest request, bool accept) {
    TransferRequest* stored = find(request.id);
    if (!stored)
        return makeFailedTask<TransferRequest>(
            TransferStateError(QStringLiteral("Transfer request not found")));
    stored->status = accept ? TransferStatus::verified : TransferStatus::cancelled;
    return makeReadyTask(*stored);
}

Task<Signature> InMemoryTransferService::sign(TransferRequest request, UniqueId signerCompanyId) {
    const Signature signature{
        .id = UniqueId(QLatin1String("s_") + request.id.value() + QLatin1Char('_') + signerCompanyId.value()),
        .transferRequestId = request.id,
        .signerCompanyId = signerCompanyId,
        .signedAt = Timestamp::now()};
    m_signatures.append(signature);
    // The signature just appended is counted too: the first gives 1 and leaves the status alone,
    // the second gives 2 and verifies the request.
    const auto signatures = std::ranges::count(m_signatures, request.id, &Signature::transferRequestId);
    if (TransferRequest* stored = find(request.id); stored && signatures > 1)
        stored->status = TransferStatus::verified;
    return makeReadyTask(signature);
}

Task<void> InMemoryTransferService::deliver(TransferRequest request) {
    TransferRequest* stored = find(request.id);
    // Tests the stored status, not the one in the argument, so an outdated copy does not decide.
    // After delivery the status is no longer verified, and a second call fails.
    if (!stored || stored->status != TransferStatus::verified)
        return makeFailedTask<void>(TransferStateError(QStringLiteral("Transfer not verified")));
    stored->status = TransferStatus::delivered;
    return makeReadyTask();
}

Task<TransferBundle> InMemoryTransferService::buildBundle(TransferRequest request) {
    const TransferBundle bundle = bundleFor(request);
    m_bundles.append(bundle);
    return makeReadyTask(bundle);
}

Task<QByteArray> InMemoryTransferService::exportBundleZip(TransferRequest request) {
    const auto built = std::ranges::find(m_bundles, request.id, &TransferBundle::transferRequestId);
    // The fallback is not added to m_bundles, so a later export without a build makes another one
    // with its own creation time.
    const TransferBundle bundle = built != m_bundles.end() ? *built : bundleFor(request);
    // Writing the archive raises Error; caught here, it reaches the caller through the task like
    // the other failures of this class.
    try {
        return makeReadyTask(
            transferBundleZip(request, bundle, getMaskedFields(request.id), Timestamp::now()));
    } catch (const Error& error) {
        return makeFailedTask<QByteArray>(error);
    }
}

Task<void> InMemoryTransferService::setMaskedFields(UniqueId transferId, MaskedFields fields) {
    m_maskedFields.insert(transferId.value(), std::move(fields));
    return makeReadyTask();
}

MaskedFields InMemoryTransferService::getMaskedFields(const UniqueId& transferId) const {
    // A transfer for which nothing was set gives an empty map.
    return m_maskedFields.value(transferId.value());
}

// The pointer leads into m_requests, so that a status set through it is kept. Use it before the
// list is next changed, since appending may move the elements; null means an unknown id.
TransferRequest* InMemoryTransferService::find(const UniqueId& transferId) {
    const auto found = std::ranges::find(m_requests, transferId, &TransferRequest::id);
    return found != m_requests.end() ? &*found : nullptr;
}

} // namespace vemlok
