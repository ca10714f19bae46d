/*
 * Asks the backend for the latest and the oldest supported version, compares both with the running
 * one and grades the update as optional or required. The check prepares a result of none first and
 * returns it when the request fails, the answer is unusable or the running version is recent
 * enough, so callers need no error handling of their own. Versions are compared as lists of
 * numbers, part by part.
 */
#include "shared/services/update/app_update_service.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "shared/services/network/commit_api_dio.h"

#include <QList>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// Splitting keeps empty parts, so blank text still gives one part, 0. A part too large for qint64
// also counts as 0, and "v2.1" reads as 0 and 1.
QList<qint64> splitVersion(const QString& version) {
    static const QRegularExpression separators(QStringLiteral("[.+-]"));
    QList<qint64> parts;
    for (const QString& part : version.trimmed().split(separators)) {
        // An empty part, or one with letters, fails to convert and counts as 0.
        parts.append(part.toLongLong(nullptr, 10));
    }
    return parts;
}

// Keeps a missing text apart from a blank one: the first gives nullopt, the second an empty
// string, so check() tests for both.
std::optional<QString> trimmedText(const Json& object, std::string_view key) {
    const std::optional<QString> value = optionalString(object, key);
    return value ? std::optional(value->trimmed()) : std::nullopt;
}

} // namespace

QString toString(UpdateSeverity severity) {
    switch (severity) {
    case UpdateSeverity::none:
        return QStringLiteral("UpdateSeverity.none");
    case UpdateSeverity::optional:
        return QStringLiteral("UpdateSeverity.optional");
    case UpdateSeverity::required:
        return QStringLiteral("UpdateSeverity.required");
    }
    return {};
}

int compareAppVersions(const QString& a, const QString& b) {
    const QList<qint64> left = splitVersion(a);
    const QList<qint64> right = splitVersion(b);
    // The first differing part decides, compared as a number: 1.10 is newer than 1.9 because 10
    // exceeds 9, though as text it would sort before it.
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qint64 l = left.value(i, 0);
        const qint64 r = right.value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

QString runningAppVersion() {
    // Adjacent literals are joined at compile time, so both macros must expand to string literals.
    return QStringLiteral(VEMLOK_VERSION "+" VEMLOK_BUILD_NUMBER);
}

AppUpdateService::AppUpdateService(std::shared_ptr<ApiClient> client, QString currentVersion)
    : m_client(std::move(client))
    , m_currentVersion(std::move(currentVersion)) {}

Task<AppUpdateStatus> AppUpdateService::check() {
    // Members are read only before the await; after it the coroutine works on its own locals.
    const QString current = m_currentVersion;
    const AppUpdateStatus noUpdate{.currentVersion = current};
    try {
        ApiRequest request{.path = QStringLiteral("/api/app/version"),
                           .query = {{QStringLiteral("platform"), QStringLiteral("windows")}}};
        auto fetched = m_client->fetch(std::move(request));
        const ApiResponse response = co_await std::move(fetched);
        const Json& answer = response.data;
        if (!answer.is_object())
            co_return noUpdate;
        const std::optional<QString> latest = trimmedText(answer, "latestVersion");
        const std::optional<QString> minimum = trimmedText(answer, "minSupportedVersion");
        AppUpdateStatus status{.currentVersion = current,
                               .latestVersion = latest,
                               .downloadUrl = trimmedText(answer, "downloadUrl"),
                               .releaseNotes = trimmedText(answer, "releaseNotes")};
        // The minimum counts only together with a latest version; without one the result is none.
        if (!latest || latest->isEmpty())
            co_return noUpdate;
        status.severity =
            compareAppVersions(current, *latest) < 0 ? UpdateSeverity::optional : UpdateSeverity::none;
        // Comes after the comparison with the latest version so that required outranks optional:
        // for 1.4.0 running, 1.6.0 latest and 1.5.0 minimum, optional is set first and then
        // replaced. With a minimum of 1.4.0 it stays optional.
        if (minimum && !minimum->isEmpty() && compareAppVersions(current, *minimum) < 0)
            status.severity = UpdateSeverity::required;
        co_return status.severity == UpdateSeverity::none ? noUpdate : status;
    } catch (const std::exception&) {
        co_return noUpdate;
    }
}

const Provider<std::shared_ptr<AppUpdateService>>
    appUpdateServiceProvider(QStringLiteral("appUpdateServiceProvider"), [](Ref& ref) {
        using namespace std::chrono_literals;
        return std::make_shared<AppUpdateService>(createCommitApiClient(ref, {5s, 5s}), runningAppVersion());
    });

} // namespace vemlok
