/*
 * Records which company signed which transfer request and when, as a plain value compared member
 * by member, with fields() pairing each key with its member.
 */
#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// One company's signature of a transfer.
struct Signature final : EntityValue<Signature> {
    UniqueId id;
    UniqueId transferRequestId;
    UniqueId signerCompanyId;
    Timestamp signedAt;

    static constexpr std::string_view typeName = "Signature";
    static constexpr auto fields() {
        return std::tuple{
            field("id", &Signature::id), field("transferRequestId", &Signature::transferRequestId),
            field("signerCompanyId", &Signature::signerCompanyId), field("signedAt", &Signature::signedAt)};
    }
    bool operator==(const Signature&) const = default;
};

// Stops including files from instantiating this themselves, so one source file must define it.
extern template class EntityValue<Signature>;

} // namespace vemlok
