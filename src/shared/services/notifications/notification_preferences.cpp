/*
 * Converts notification settings between the backend's JSON and the struct. Reading replaces each
 * missing or mistyped value with its default, so a partial answer still gives a complete set. Both
 * directions must use the same keys, or a changed setting would silently read back as its default.
 */
#include "shared/services/notifications/notification_preferences.h"

#include "core/json/json_reader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vemlok {
namespace {

// Must equal the initial value of dueSoonDays in the struct, so that a missing key and a missing
// object give the same result.
constexpr int defaultDueSoonDays = 7;

bool flag(const Json& json, const char* key) {
    const auto found = json.find(key);
    // The type check comes before get<bool>(), which throws on other types. Only a literal false
    // switches a flag off; the string "false" reads as true.
    return found == json.end() || !found->is_boolean() || found->get<bool>();
}

int dayCount(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_number())
        return defaultDueSoonDays;
    const double days = std::trunc(found->get<double>());
    // The range is checked before the cast, since converting a double outside int's range is
    // undefined. 3.9 gives 3, -3.9 gives -3, and 1e12 falls back to 7.
    const bool fits = days >= std::numeric_limits<int>::min() && days <= std::numeric_limits<int>::max();
    return fits ? int(days) : defaultDueSoonDays;
}

} // namespace

NotificationPreferences NotificationPreferences::fromJson(const Json& json) {
    if (!json.is_object())
        return {};
    return {.assignmentEnabled = flag(json, "assignmentEnabled"),
            .dueSoonEnabled = flag(json, "dueSoonEnabled"),
            .overdueEnabled = flag(json, "overdueEnabled"),
            .dueDateChangedEnabled = flag(json, "dueDateChangedEnabled"),
            .mobilePushEnabled = flag(json, "mobilePushEnabled"),
            .desktopToastEnabled = flag(json, "desktopToastEnabled"),
            .muteWhileActive = flag(json, "muteWhileActive"),
            .muteWhenAnotherDeviceActive = flag(json, "muteWhenAnotherDeviceActive"),
            .dueSoonDays = dayCount(json, "dueSoonDays")};
}

Json NotificationPreferences::toUpdateJson() const {
    return Json{{"assignmentEnabled", assignmentEnabled},
                {"dueSoonEnabled", dueSoonEnabled},
                {"overdueEnabled", overdueEnabled},
                {"dueDateChangedEnabled", dueDateChangedEnabled},
                {"mobilePushEnabled", mobilePushEnabled},
                {"desktopToastEnabled", desktopToastEnabled},
                {"muteWhileActive", muteWhileActive},
                {"muteWhenAnotherDeviceActive", muteWhenAnotherDeviceActive},
                {"dueSoonDays", dueSoonDays}};
}

} // namespace vemlok
