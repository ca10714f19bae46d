/*
 * Gives identifiers their printed form, their hash and their bare-string JSON form.
 */
#include "domain/entities/unique_id.h"

#include "core/json/json_reader.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

namespace vemlok {

QString UniqueId::toString() const {
    return QLatin1String("UniqueId(value: ") + m_value + QLatin1Char(')');
}

// Depends on the text alone, as equality does, so equal ids hash alike; the literal sets them
// apart from plain strings.
size_t qHash(const UniqueId& id, size_t seed) noexcept {
    return qHashMulti(seed, QLatin1StringView("UniqueId"), id.value());
}

UniqueId UniqueIdConverter::fromJson(const Json& json) {
    return UniqueId(asString(json));
}

Json UniqueIdConverter::toJson(const UniqueId& id) {
    return id.value().toStdString();
}

} // namespace vemlok
