/*
 * Builds one pending event from the backend's JSON object.
 */
#include "shared/services/notifications/pending_notification_event.h"

#include "core/json/json_reader.h"

#include <nlohmann/json.hpp>

namespace vemlok {

// An absent date reaches the parser as an empty text, so a missing and an unreadable date share
// one fallback.
PendingNotificationEvent PendingNotificationEvent::fromJson(const Json& json) {
    const auto text = [&json](std::string_view key) { return optionalString(json, key).value_or(QString()); };
    return {.id = text("id"),
            .type = text("type"),
            .title = text("title"),
            .body = text("body"),
            .createdAt = Timestamp::parse(text("createdAt")).value_or(Timestamp())};
}

} // namespace vemlok
