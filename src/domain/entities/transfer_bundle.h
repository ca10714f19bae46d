/*
 * Ties a list of commit ids to one transfer request, as a value whose fields() table pairs each
 * key with its member.
 */
#pragma once

#include "domain/entities/entity.h"

namespace vemlok {

// The package of records handed over with a transfer.
struct TransferBundle final : EntityValue<TransferBundle> {
    UniqueId id;
    UniqueId transferRequestId;
    QStringList includedCommitIds;
    Timestamp createdAt;

    static constexpr std::string_view typeName = "TransferBundle";
    // A new member needs its own entry here, since nothing derives the table from the struct.
    static constexpr auto fields() {
        return std::tuple{field("id", &TransferBundle::id),
                          field("transferRequestId", &TransferBundle::transferRequestId),
                          field("includedCommitIds", &TransferBundle::includedCommitIds),
                          field("createdAt", &TransferBundle::createdAt)};
    }
    // The order of includedCommitIds counts: the same ids in another order compare unequal.
    bool operator==(const TransferBundle&) const = default;
};

extern template class EntityValue<TransferBundle>;

} // namespace vemlok
