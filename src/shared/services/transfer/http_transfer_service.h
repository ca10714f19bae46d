#pragma once

#include "shared/services/transfer/transfer_service.h"

#include <QHash>

namespace vemlok {

class ApiClient;

// Transfers through the backend's /api/transfers. Signatures, bundles and their export are not
// offered; delivery is the backend's business, and masked fields stay in memory.
class HttpTransferService final : public TransferService {
public:
    explicit HttpTransferService(std::shared_ptr<ApiClient> client);

    Task<TransferRequest> createTransfer(UniqueId propertyId, UniqueId fromCompanyId,
                                         UniqueId toCompanyId) override;
    // An answer that is not a list gives none; one malformed request fails the call.
    Task<QList<TransferRequest>> listForCompany(UniqueId companyId) override;
    Task<TransferRequest> respond(TransferRequest request, bool accept) override;
    Task<Signature> sign(TransferRequest request, UniqueId signerCompanyId) override;
    Task<void> deliver(TransferRequest request) override;
    Task<TransferBundle> buildBundle(TransferRequest request) override;
    Task<QByteArray> exportBundleZip(TransferRequest request) override;
    Task<void> setMaskedFields(UniqueId transferId, MaskedFields fields) override;

private:
    std::shared_ptr<ApiClient> m_client;
    QHash<QString, MaskedFields> m_maskedFields;
};

} // namespace vemlok
