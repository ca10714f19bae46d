/*
 * Holds the decisions behind property transfers as functions that keep no state: who may act,
 * which requests can be answered, how things are titled and which steps are open. The transfer
 * screen feeds its progress flags to transferCentreView and applies the result to its controls.
 */
#include "presentation/features/transfer/transfer_rules.h"

#include "domain/entities/transfer_request.h"
#include "presentation/utils/property_share_utils.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_models.h"

namespace vemlok {

bool canTransferWithFullAccess(const RbacContext& context) {
    return can(context, QStringLiteral("transfer.create")) && can(context, QStringLiteral("transfer.sign")) &&
           can(context, QStringLiteral("transfer.deliver"));
}

QList<TransferRequest> answerableRequests(const QList<TransferRequest>& requests, const QString& companyId) {
    QList<TransferRequest> answerable;
    for (const TransferRequest& request : requests)
        if (request.status == TransferStatus::pendingSign && request.fromCompanyId.value() == companyId)
            answerable.append(request);
    return answerable;
}

QString transferRecordTitle(const PropertyWebsiteRecord& record) {
    return record.name.isEmpty() ? formatPropertyAddress(record.address) : record.name;
}

QString transferRequestTitle(const TransferRequest& request, const QList<PropertyWebsiteRecord>& records) {
    for (const PropertyWebsiteRecord& record : records)
        if (record.fingerprint == request.propertyId.value())
            return transferRecordTitle(record);
    return request.propertyId.value();
}

// Works on its own copy, so the caller must store the returned fields for the change to count.
// Unmasking removes the entry altogether, which is why the presence of a key means masked.
MaskedFields withFieldMasked(MaskedFields fields, const QString& field, bool masked) {
    if (masked)
        fields.insert(field, {QStringLiteral("*")});
    else
        fields.remove(field);
    return fields;
}

// A request that is verified but not delivered gives "VERIFIED" with masking, delivery and export
// open, and creating and signing closed. Without a request the status is "DRAFT" whatever the
// other flags say, and delivered takes precedence over verified.
TransferCentreView transferCentreView(bool hasRequest, bool verified, bool delivered) {
    const auto status = [&] {
        if (!hasRequest)
            return QStringLiteral("DRAFT");
        if (delivered)
            return QStringLiteral("DELIVERED");
        return verified ? QStringLiteral("VERIFIED") : QStringLiteral("PENDING_SIGN");
    };
    return {.canCreate = !hasRequest,
            .canSign = hasRequest && !verified,
            .showsMasking = hasRequest && !delivered,
            .canDeliver = hasRequest && verified && !delivered,
            .canExport = hasRequest,
            .status = status()};
}

QString transferExportFileName(const TransferRequest& request) {
    return QStringLiteral("overlatelse_%1.zip").arg(request.id.value());
}

} // namespace vemlok
