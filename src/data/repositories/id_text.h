#pragma once

#include "domain/entities/unique_id.h"

#include <optional>

namespace vemlok {

// An optional identifier as the text a column or a JSON key stores, and back.
inline std::optional<QString> idText(const std::optional<UniqueId>& id) {
    return id ? std::optional(id->value()) : std::nullopt;
}

inline std::optional<UniqueId> idOf(const std::optional<QString>& text) {
    return text ? std::optional(UniqueId(*text)) : std::nullopt;
}

} // namespace vemlok
