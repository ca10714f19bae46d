/*
 * Reads quick commands from JSON leniently, through small helpers that each turn a missing or
 * unsuitable value into none. fromJson then decides per field whether none is kept or replaced by
 * a default.
 */
#include "shared/services/quick_commands/quick_command_record.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vemlok {
namespace {

// Missing and null are treated alike, but an empty text stays a present, empty value.
std::optional<QString> textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return jsonTextForm(*found);
}

// The fraction is cut first and the result then limited to the range of int, because converting a
// double outside it, or a NaN, is undefined. So 7.9 gives 7, -1.5 gives -1 and 1e12 gives
// 2147483647.
std::optional<int> wholeDaysOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    const double value = found->get<double>();
    return std::isnan(value) ? std::nullopt
                             : std::optional(int(std::clamp(std::trunc(value), lowest, highest)));
}

// The number 1 and the text "true" are not accepted as flags and give none.
std::optional<bool> flagOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

} // namespace

QString quickCommandScopeName(QuickCommandScope scope) {
    return scope == QuickCommandScope::global ? QStringLiteral("global") : QStringLiteral("company");
}

QuickCommandRecord QuickCommandRecord::fromJson(const Json& json) {
    const Json& object = asObject(json);
    // A missing or unknown scope falls to company, so a malformed command is not taken for a
    // global one. " Global " still counts as global.
    const bool global =
        textOf(object, "scope").value_or(QString()).trimmed().toLower() == QLatin1String("global");
    return QuickCommandRecord{.id = textOf(object, "id").value_or(QString()),
                              .scope = global ? QuickCommandScope::global : QuickCommandScope::company,
                              .key = textOf(object, "key"),
                              .companyId = textOf(object, "companyId"),
                              .groupTitle = textOf(object, "groupTitle"),
                              .title = textOf(object, "title").value_or(QString()),
                              .body = textOf(object, "body").value_or(QString()),
                              .isHidden = flagOf(object, "isHidden").value_or(false),
                              .intervalDays = wholeDaysOf(object, "intervalDays"),
                              .warningDays = wholeDaysOf(object, "warningDays"),
                              .repeatable = flagOf(object, "repeatable")};
}

} // namespace vemlok
