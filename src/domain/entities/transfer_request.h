#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// A request to move a property from one company to another.
struct TransferRequest final : EntityValue<TransferRequest> {
    UniqueId id;
    UniqueId propertyId;
    UniqueId fromCompanyId;
    UniqueId toCompanyId;
    TransferStatus status;

    // Reads the backend's form. The four ids must be JSON strings (else TypeError); "status" must
    // name a status exactly (else FormatError listing the names). Other keys are ignored.
    static TransferRequest fromJson(const nlohmann::ordered_json& json);

    static constexpr std::string_view typeName = "TransferRequest";
    static constexpr auto fields() {
        return std::tuple{
            field("id", &TransferRequest::id), field("propertyId", &TransferRequest::propertyId),
            field("fromCompanyId", &TransferRequest::fromCompanyId),
            field("toCompanyId", &TransferRequest::toCompanyId), field("status", &TransferRequest::status)};
    }
    bool operator==(const TransferRequest&) const = default;
};

extern template class EntityValue<TransferRequest>;

} // namespace vemlok
