#pragma once

// The JSON form of the entities. Included only by the entities' source files, which instantiate
// EntityValue<T>::toJson() for their type.

#include "core/json/json_reader.h"
#include "domain/entities/entity.h"

#include <QJsonObject>

#include <nlohmann/json.hpp>

namespace vemlok {

Json fieldJson(const QString& value);
Json fieldJson(double value);
Json fieldJson(const Timestamp& value);
Json fieldJson(const QStringList& value);
Json fieldJson(const QJsonObject& value);
Json fieldJson(const UniqueId& value);

template <NamedEnum E>
Json fieldJson(E value) {
    return enumName(value).toStdString();
}

template <typename T>
Json fieldJson(const std::optional<T>& value) {
    return value ? fieldJson(*value) : Json();
}

template <typename Self>
Json EntityValue<Self>::toJson() const {
    Json object = Json::object();
    forEachField(static_cast<const Self&>(*this), [&](std::string_view name, const auto& value) {
        object[std::string(name)] = fieldJson(value);
    });
    return object;
}

} // namespace vemlok
