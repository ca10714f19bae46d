#pragma once

#include "core/error.h"
#include "core/providers/provider.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace vemlok {

struct Signature;
struct TransferBundle;
struct TransferRequest;
class UniqueId;
template <typename T>
class Task;

// Field name to the texts that stand in for its value when a transfer is delivered.
using MaskedFields = QMap<QString, QStringList>;

// An operation that this form of the transfer service does not offer.
class UnsupportedOperationError final : public Error {
public:
    using Error::Error;
};

// An operation that the transfer's state does not allow.
class TransferStateError final : public Error {
public:
    using Error::Error;
};

// Moves a property from the company that owns it (from) to the company that asks for it (to).
class TransferService {
public:
    virtual ~TransferService() = default;

    virtual Task<TransferRequest> createTransfer(UniqueId propertyId, UniqueId fromCompanyId,
                                                 UniqueId toCompanyId) = 0;
    // The requests in which the company gives or receives.
    virtual Task<QList<TransferRequest>> listForCompany(UniqueId companyId) = 0;
    // Answers the request with the request's id, as its giving company.
    virtual Task<TransferRequest> respond(TransferRequest request, bool accept) = 0;
    virtual Task<Signature> sign(TransferRequest request, UniqueId signerCompanyId) = 0;
    virtual Task<void> deliver(TransferRequest request) = 0;
    virtual Task<TransferBundle> buildBundle(TransferRequest request) = 0;
    // The transfer bundle as a ZIP archive.
    virtual Task<QByteArray> exportBundleZip(TransferRequest request) = 0;
    virtual Task<void> setMaskedFields(UniqueId transferId, MaskedFields fields) = 0;
};

// The one service of the run: the backend's when a backend base URL is set, else one in memory.
extern const Provider<std::shared_ptr<TransferService>> transferServiceProvider;

} // namespace vemlok
