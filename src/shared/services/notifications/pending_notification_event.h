#pragma once

#include "core/time/timestamp.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace vemlok {

// One event the backend keeps for the user until it is marked read.
struct PendingNotificationEvent final {
    QString id;
    QString type;
    QString title;
    QString body;
    // The epoch when the backend gave no date or one that does not parse.
    Timestamp createdAt;

    // Missing texts read as empty; a value of another type than text raises TypeError.
    static PendingNotificationEvent fromJson(const nlohmann::ordered_json& json);

    bool operator==(const PendingNotificationEvent&) const = default;
};

} // namespace vemlok
