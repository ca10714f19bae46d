#pragma once

#include "core/values/field_list.h"
#include "domain/entities/enums.h"
#include "domain/entities/unique_id.h"

#include <nlohmann/json_fwd.hpp>

namespace vemlok {

inline QString fieldText(const UniqueId& value) {
    return value.toString();
}

template <NamedEnum E>
QString fieldText(E value) {
    return toString(value);
}

// Base of the domain entities: plain structs with named public fields, shared by value. Gives
// equality over every field, the hash, the text form "Name(field: value, ...)", copies with
// changed or cleared fields, and toJson() with every field under its own name in declaration
// order (absent values as null). toJson() is instantiated in each entity's source file.
template <typename Self>
class EntityValue : public FieldValue<Self> {
public:
    template <typename... Ts>
    Self copyWith(FieldChange<Self, Ts>... changes) const {
        return vemlok::copyWith(static_cast<const Self&>(*this), std::move(changes)...);
    }

    nlohmann::ordered_json toJson() const;

    friend bool operator==(const EntityValue&, const EntityValue&) = default;
};

} // namespace vemlok
