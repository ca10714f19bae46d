/*
 * Gives strings without JSON quotes or escapes; other values become compact JSON.
 */
#include "core/json/json_text.h"

#include "core/json/json_reader.h"

#include <nlohmann/json.hpp>

namespace vemlok {

QString jsonTextForm(const Json& value) {
    return value.is_string() ? asString(value) : QString::fromUtf8(dumpJson(value));
}

} // namespace vemlok
