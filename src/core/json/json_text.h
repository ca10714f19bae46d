#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace vemlok {

// The text form of a JSON value: a string as it is, anything else as its compact JSON text (the
// number 12 as "12", true as "true", null as "null").
QString jsonTextForm(const nlohmann::ordered_json& value);

} // namespace vemlok
