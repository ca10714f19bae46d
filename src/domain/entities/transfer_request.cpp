/*
 * Builds a transfer request from JSON, checking the ids first and the status last, and
 * instantiates the entity base for it.
 */
#include "domain/entities/transfer_request.h"

#include "core/json/json_errors.h"
#include "domain/entities/entity_json.h"

namespace vemlok {

template class EntityValue<TransferRequest>;

namespace {

// A missing key and a null are reported alike; a number or an unknown name is quoted back with the
// allowed names.
TransferStatus readStatus(const Json& object) {
    const auto found = object.find("status");
    const bool given = found != object.end() && !found->is_null();
    if (given && found->is_string())
        if (auto status = enumFromName<TransferStatus>(asString(*found)))
            return *status;

    QStringList names;
    for (TransferStatus status : enumValues<TransferStatus>())
        names.append(enumName(status));
    const QString allowed = names.join(QLatin1String(", "));
    if (!given)
        throw FormatError(QStringLiteral("A value must be provided for \"status\". Supported values: ") +
                          allowed);
    // The two-argument arg() substitutes in one pass, so a "%2" inside the bad value stays as it
    // is.
    throw FormatError(QStringLiteral("%1 is not one of the supported values of \"status\": %2")
                          .arg(QString::fromUtf8(dumpJson(*found)), allowed));
}

} // namespace

TransferRequest TransferRequest::fromJson(const Json& json) {
    // Braced initialisers run in order, so with several bad fields the first one listed decides
    // the error.
    return TransferRequest{
        .id = UniqueId(requireString(json, "id")),
        .propertyId = UniqueId(requireString(json, "propertyId")),
        .fromCompanyId = UniqueId(requireString(json, "fromCompanyId")),
        .toCompanyId = UniqueId(requireString(json, "toCompanyId")),
        .status = readStatus(json),
    };
}

} // namespace vemlok
