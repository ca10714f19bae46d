#pragma once

#include <nlohmann/json_fwd.hpp>

namespace vemlok {

// The account's notification settings, kept by the backend. This application acts only on
// desktopToastEnabled; the backend applies the rest.
struct NotificationPreferences final {
    bool assignmentEnabled = true;
    bool dueSoonEnabled = true;
    bool overdueEnabled = true;
    bool dueDateChangedEnabled = true;
    bool mobilePushEnabled = true;
    bool desktopToastEnabled = true;
    bool muteWhileActive = true;
    bool muteWhenAnotherDeviceActive = true;
    int dueSoonDays = 7;

    // Lenient: a flag that is not a JSON boolean reads as true, a day count that is no number as 7
    // (a fraction is cut towards zero). Never fails on an object.
    static NotificationPreferences fromJson(const nlohmann::ordered_json& json);
    // All nine keys, in the order above.
    nlohmann::ordered_json toUpdateJson() const;

    bool operator==(const NotificationPreferences&) const = default;
};

} // namespace vemlok
