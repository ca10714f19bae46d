#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <mutex>

namespace vemlok::test {

class FakeBackend;

// The notification events, settings, devices and presence reports of each account, by user id.
// Reached with FakeBackend::state<NotificationsState>().
class NotificationsState final {
public:
    using Json = nlohmann::ordered_json;

    // Queues an event (its wire form) for the user, pending until marked read.
    void addEvent(const QString& userId, Json event);
    QList<Json> pendingEvents(const QString& userId) const;
    // Marks the user's events with these ids read; unknown ids are ignored.
    void markRead(const QString& userId, const QList<QString>& ids);

    // The user's settings as the backend answers them: the stored keys over the defaults.
    Json settings(const QString& userId) const;
    // Stores the keys of the changes, whatever their values; gives the settings afterwards.
    Json patchSettings(const QString& userId, const Json& changes);

    // Keeps the device, in place of one of the same "deviceId".
    void registerDevice(const QString& userId, Json device);
    QList<Json> devices(const QString& userId) const;
    void reportPresence(const QString& userId, Json presence);
    // Every presence report of the user, in the order of arrival.
    QList<Json> presenceReports(const QString& userId) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QList<Json>> m_events;
    QHash<QString, Json> m_settings;
    QHash<QString, QList<Json>> m_devices;
    QHash<QString, QList<Json>> m_presence;
};

// For holders of an issued token: GET /api/notifications/me/events (the oldest pending events,
// at most `limit`, 20 without it), POST .../events/read {"ids": [...]}, GET and PATCH
// .../settings, POST .../devices/register and .../devices/presence.
void installNotificationRoutes(FakeBackend& backend);

} // namespace vemlok::test
