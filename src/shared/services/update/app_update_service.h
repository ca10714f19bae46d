#pragma once

#include "core/providers/provider.h"

#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

class ApiClient;
template <typename T>
class Task;

enum class UpdateSeverity { none, optional, required };

// "UpdateSeverity." followed by the name.
QString toString(UpdateSeverity severity);

// What a check found. A result of none carries only the running version.
struct AppUpdateStatus final {
    UpdateSeverity severity = UpdateSeverity::none;
    // The running version and build number joined by "+", such as "1.4.0+12".
    QString currentVersion;
    std::optional<QString> latestVersion;
    std::optional<QString> downloadUrl;
    std::optional<QString> releaseNotes;

    bool operator==(const AppUpdateStatus&) const = default;
};

// The order of two version texts: -1, 0 or 1. Parts are split at ".", "+" and "-" and read as
// numbers (anything else counts as 0, as does a missing part), so 1.2 equals 1.2.0, 1.2.3+5 is newer
// than 1.2.3 and 2.0.0-beta equals 2.0.0.
int compareAppVersions(const QString& a, const QString& b);

// The version and build number of this program, as the build set them.
QString runningAppVersion();

// Asks the backend which version is current and which is the oldest still supported.
class AppUpdateService final {
public:
    AppUpdateService(std::shared_ptr<ApiClient> client, QString currentVersion);

    // Never fails: a failed request or an unusable answer gives none.
    Task<AppUpdateStatus> check();

private:
    std::shared_ptr<ApiClient> m_client;
    QString m_currentVersion;
};

// On the backend client with 5 s to connect and 5 s to receive, for the running version.
extern const Provider<std::shared_ptr<AppUpdateService>> appUpdateServiceProvider;

} // namespace vemlok
