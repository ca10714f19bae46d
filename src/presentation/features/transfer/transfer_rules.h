#pragma once

#include "shared/services/transfer/transfer_service.h"

#include <QList>
#include <QString>

namespace vemlok {

struct PropertyWebsiteRecord;
struct RbacContext;
struct TransferRequest;

// Whether the context may request, sign and deliver transfers (asked without company or property).
bool canTransferWithFullAccess(const RbacContext& context);

// The pending requests to give away a property of the company: the ones its user may answer.
QList<TransferRequest> answerableRequests(const QList<TransferRequest>& requests, const QString& companyId);

// A record's name, or its street when it has no name.
QString transferRecordTitle(const PropertyWebsiteRecord& record);

// What names the property of a request: the first record with its fingerprint, else its id.
QString transferRequestTitle(const TransferRequest& request, const QList<PropertyWebsiteRecord>& records);

// The masked fields with the field masked ("*") or unmasked.
MaskedFields withFieldMasked(MaskedFields fields, const QString& field, bool masked);

// The transfer centre's controls for its progress: each button moves one step, none moves back.
struct TransferCentreView final {
    bool canCreate;
    bool canSign;
    bool showsMasking;
    bool canDeliver;
    bool canExport;
    QString status;

    bool operator==(const TransferCentreView&) const = default;
};
TransferCentreView transferCentreView(bool hasRequest, bool verified, bool delivered);

// The file name the exported bundle of a request is offered under.
QString transferExportFileName(const TransferRequest& request);

} // namespace vemlok
