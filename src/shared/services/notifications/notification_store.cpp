/*
 * Reads and changes the account's notification events and settings on the backend, and reports
 * this device to it. Reads go straight to the ApiClient, while changes go through WritePath, which
 * sets the HTTP method from the write kind and deals with lost answers. The device calls first
 * obtain an id kept in the preferences, which is created on first need. Nothing is cached between
 * calls, and failures are left to the awaiting caller.
 */
#include "shared/services/notifications/notification_store.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_kinds.h"
#include "shared/services/notifications/notification_preferences.h"
#include "shared/services/notifications/pending_notification_event.h"

#include <QUuid>

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QString eventsPath = QStringLiteral("/api/notifications/me/events");
const QString settingsPath = QStringLiteral("/api/notifications/me/settings");

} // namespace

NotificationStore::NotificationStore(std::shared_ptr<ApiClient> client,
                                     std::shared_ptr<PreferenceStore> preferences)
    : m_writes(std::move(client))
    , m_preferences(std::move(preferences)) {}

// Asks for at most 20 events. An answer that is no array gives an empty list, and elements that
// are not objects are skipped, so one malformed entry does not lose the others.
Task<QList<PendingNotificationEvent>> NotificationStore::loadPendingEvents() {
    ApiRequest request{.path = eventsPath, .query = {{QStringLiteral("limit"), QStringLiteral("20")}}};
    auto fetched = m_writes.client()->fetch(std::move(request));
    const ApiResponse response = co_await std::move(fetched);
    QList<PendingNotificationEvent> events;
    if (response.data.is_array())
        for (const Json& element : response.data)
            if (element.is_object())
                events.append(PendingNotificationEvent::fromJson(element));
    co_return events;
}

Task<void> NotificationStore::markEventsRead(QStringList ids) {
    // With no ids there is nothing to mark, so no request is made.
    if (ids.isEmpty())
        co_return;
    ApiRequest request{.path = eventsPath + QStringLiteral("/read"), .body = Json{{"ids", toJson(ids)}}};
    auto sent = m_writes.send(writeKinds::notificationsRead, std::move(request));
    co_await std::move(sent);
}

Task<NotificationPreferences> NotificationStore::loadSettings() {
    auto fetched = m_writes.client()->fetch({.path = settingsPath});
    const ApiResponse response = co_await std::move(fetched);
    // An answer without an object reads as the defaults: every flag on and 7 days.
    co_return response.data.is_object() ? NotificationPreferences::fromJson(response.data)
                                        : NotificationPreferences();
}

Task<NotificationPreferences> NotificationStore::updateSettings(NotificationPreferences settings) {
    ApiRequest request{.path = settingsPath, .body = settings.toUpdateJson()};
    auto sent = m_writes.send(writeKinds::notificationSettingsChange, std::move(request));
    const ApiResponse response = co_await std::move(sent);
    // The backend's version wins when it sends one. Otherwise the settings just sent are returned,
    // since falling back to defaults would show the user values they did not choose.
    co_return response.data.is_object() ? NotificationPreferences::fromJson(response.data) : settings;
}

Task<void> NotificationStore::registerDevice(QString deviceLabel) {
    // After the first await the coroutine uses this copy instead of the store's member; the copy
    // also shares ownership of the client.
    const WritePath writes = m_writes;
    auto created = getOrCreateDeviceId();
    const QString deviceId = co_await std::move(created);
    Json body{{"deviceId", deviceId.toStdString()}, {"platform", "desktop"}, {"pushEnabled", false}};
    // A label of " Desk " is sent as "Desk"; a blank one leaves the key out of the body
    // altogether.
    if (const QString label = deviceLabel.trimmed(); !label.isEmpty())
        body["deviceLabel"] = label.toStdString();
    ApiRequest request{.path = QStringLiteral("/api/notifications/me/devices/register"),
                       .body = std::move(body)};
    auto sent = writes.send(writeKinds::deviceRegistration, std::move(request));
    co_await std::move(sent);
}

// Reports under the same stored id as registerDevice, which ties the presence to that
// registration. The three flags are passed on as given, with no check that they agree with each
// other.
Task<void> NotificationStore::updatePresence(bool appOpen, bool focused, bool foreground) {
    const WritePath writes = m_writes;
    auto created = getOrCreateDeviceId();
    const QString deviceId = co_await std::move(created);
    ApiRequest request{.path = QStringLiteral("/api/notifications/me/devices/presence"),
                       .body = Json{{"deviceId", deviceId.toStdString()},
                                    {"appOpen", appOpen},
                                    {"foreground", foreground},
                                    {"focused", focused}}};
    auto sent = writes.send(writeKinds::devicePresence, std::move(request));
    co_await std::move(sent);
}

// Returns the stored id with surrounding spaces removed. A missing or blank value counts as none,
// and a random UUID is then made and saved for later calls.
Task<QString> NotificationStore::getOrCreateDeviceId() {
    // Held locally because the preferences are needed again after the first await, when a new id
    // is saved.
    const auto preferences = m_preferences;
    auto stored = preferences->getString(notificationDeviceIdPreferenceKey);
    const QString existing = (co_await std::move(stored)).value_or(QString()).trimmed();
    if (!existing.isEmpty())
        co_return existing;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto written = preferences->setString(notificationDeviceIdPreferenceKey, created);
    // The save is awaited before the id is handed out. If it were sent to the backend first and
    // the save then failed, the next run would register this device under another id.
    co_await std::move(written);
    co_return created;
}

const Provider<std::shared_ptr<NotificationStore>>
    notificationStoreProvider(QStringLiteral("notificationStoreProvider"), [](Ref& ref) {
        using namespace std::chrono_literals;
        // The store shares ownership of both objects through shared pointers, so neither can
        // disappear while the store still uses it.
        return std::make_shared<NotificationStore>(createCommitApiClient(ref, {8s, 15s}),
                                                   ref.read(preferenceStoreProvider));
    });

} // namespace vemlok
