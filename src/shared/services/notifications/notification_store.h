#pragma once

#include "core/providers/provider.h"
#include "shared/services/network/write_path.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace vemlok {

class ApiClient;
class PreferenceStore;
struct NotificationPreferences;
struct PendingNotificationEvent;
template <typename T>
class Task;

// This installation's device id for the notification endpoints.
inline constexpr QLatin1String notificationDeviceIdPreferenceKey("vq_notification_device_id");

// The client of the user's notification endpoints: pending events, settings, this device and its
// presence. Failures of its requests and writes reach the caller unchanged.
class NotificationStore final {
public:
    NotificationStore(std::shared_ptr<ApiClient> client, std::shared_ptr<PreferenceStore> preferences);

    // At most 20, oldest first as the backend gives them; an answer that is no list gives none.
    Task<QList<PendingNotificationEvent>> loadPendingEvents();
    // Sends nothing for an empty list.
    Task<void> markEventsRead(QStringList ids);
    // The defaults when the answer is no object.
    Task<NotificationPreferences> loadSettings();
    // The settings in force afterwards: the answer, or those sent when the answer is no object.
    Task<NotificationPreferences> updateSettings(NotificationPreferences settings);
    // Registers this installation; a blank label is left out.
    Task<void> registerDevice(QString deviceLabel);
    Task<void> updatePresence(bool appOpen, bool focused, bool foreground);
    // The stored id trimmed, or a new random UUID stored first.
    Task<QString> getOrCreateDeviceId();

private:
    WritePath m_writes;
    std::shared_ptr<PreferenceStore> m_preferences;
};

// One store for the run, on the backend client with 8 s to connect and 15 s to receive.
extern const Provider<std::shared_ptr<NotificationStore>> notificationStoreProvider;

} // namespace vemlok
