#pragma once

#include "domain/entities/signature.h"
#include "domain/entities/transfer_bundle.h"
#include "domain/entities/transfer_request.h"
#include "shared/services/transfer/transfer_service.h"

#include <QHash>

namespace vemlok {

// Transfers kept in memory for the run, for use without a backend. A request is verified by an
// acceptance or by its second signature, and only a verified request can be delivered.
class InMemoryTransferService final : public TransferService {
public:
    // The id is the creation time in milliseconds, moved on by one where it would repeat an id.
    Task<TransferRequest> createTransfer(UniqueId propertyId, UniqueId fromCompanyId,
                                         UniqueId toCompanyId) override;
    Task<QList<TransferRequest>> listForCompany(UniqueId companyId) override;
    // Fails with TransferStateError for an unknown id.
    Task<TransferRequest> respond(TransferRequest request, bool accept) override;
    Task<Signature> sign(TransferRequest request, UniqueId signerCompanyId) override;
    // Fails with TransferStateError unless the stored request is verified.
    Task<void> deliver(TransferRequest request) override;
    Task<TransferBundle> buildBundle(TransferRequest request) override;
    // The first bundle built for the request, or one made for this export alone; the status is
    // that of the request as given.
    Task<QByteArray> exportBundleZip(TransferRequest request) override;
    Task<void> setMaskedFields(UniqueId transferId, MaskedFields fields) override;

    MaskedFields getMaskedFields(const UniqueId& transferId) const;

private:
    TransferRequest* find(const UniqueId& transferId);

    QList<TransferRequest> m_requests;
    QList<TransferBundle> m_bundles;
    QList<Signature> m_signatures;
    QHash<QString, MaskedFields> m_maskedFields;
    qint64 m_lastId = 0;
};

} // namespace vemlok
