/*
 * Asks the backend's overview endpoint for the record counts and turns to the local database when
 * that yields nothing. getStats awaits fromBackend first, which turns an exception into a log line
 * and nullopt; the local counts are requested after that. A count that is missing or unreadable is
 * no failure: it reads as 0 and the backend's answer still stands.
 */
#include "data/services/remote_data_stats_service.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/services/local_data_stats_service.h"
#include "domain/entities/data_stats.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vemlok {

namespace {

const QString logName = QStringLiteral("RemoteDataStatsService");

// An integer as it is, another number cut towards zero, a text holding a whole number; else 0.
qint64 readInt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        return 0;
    const Json& value = *found;
    // The JSON parser stores non-negative integers as unsigned, and is_number_integer is true for
    // those as well, so parsed numbers taking this branch are the negative ones. 42 goes through
    // the double below, which is exact up to 2^53 and where the range check stops a value too
    // large for qint64.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number()) {
        const double number = std::trunc(value.get<double>());
        // The maximum of qint64 rounds up to 2^63 as a double, so the strict comparison keeps the
        // cast in range, and isfinite rules out infinity and NaN. 7.9 gives 7, -7.9 gives -7 and
        // 1e19 gives 0.
        const bool fits =
            std::isfinite(number) && std::fabs(number) < double(std::numeric_limits<qint64>::max());
        return fits ? qint64(number) : 0;
    }
    // toLongLong gives 0 for a text that is no whole number: "12" reads as 12, "12.5" as 0.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toLongLong();
    return 0;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind here.
QString kindText(ApiErrorKind kind) {
    switch (kind) {
    case ApiErrorKind::ConnectionTimeout:
        return QStringLiteral("connectionTimeout");
    case ApiErrorKind::SendTimeout:
        return QStringLiteral("sendTimeout");
    case ApiErrorKind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case ApiErrorKind::BadCertificate:
        return QStringLiteral("badCertificate");
    case ApiErrorKind::BadResponse:
        return QStringLiteral("badResponse");
    case ApiErrorKind::Cancelled:
        return QStringLiteral("cancel");
    case ApiErrorKind::ConnectionError:
        return QStringLiteral("connectionError");
    case ApiErrorKind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void logFallback(const QString& message, const char* error) {
    logNamed(logName, message + QStringLiteral(" error=") + QString::fromUtf8(error));
}

} // namespace

RemoteDataStatsService::RemoteDataStatsService(std::shared_ptr<ApiClient> client,
                                               std::shared_ptr<LocalDataStatsService> local)
    : m_client(std::move(client))
    , m_local(std::move(local)) {}

Task<DataStats> RemoteDataStatsService::getStats(std::optional<QString> companyId) {
    // No id and a blank one are treated alike: both become an empty string, for which fromBackend
    // leaves the companyId parameter out. The local fall-back receives the id as the caller gave
    // it, untrimmed.
    auto remote = fromBackend(companyId.value_or(QString()).trimmed());
    if (const std::optional<DataStats> stats = co_await std::move(remote))
        co_return *stats;
    auto local = m_local->getStats(std::move(companyId));
    co_return co_await std::move(local);
}

Task<std::optional<DataStats>> RemoteDataStatsService::fromBackend(QString companyId) {
    ApiRequest request{.path = QStringLiteral("/api/stats/overview")};
    if (!companyId.isEmpty())
        request.query = {{QStringLiteral("companyId"), companyId}};
    try {
        auto fetched = m_client->fetch(std::move(request));
        const ApiResponse response = co_await std::move(fetched);
        const Json& counts = asObject(response.data);
        co_return DataStats{.zevivov = readInt(counts, "zevivov"),
                            .documents = readInt(counts, "documents"),
                            .workorders = readInt(counts, "workorders"),
                            .equipments = readInt(counts, "equipments"),
                            .projects = readInt(counts, "projects"),
                            .energyReadings = readInt(counts, "energyReadings")};
    } catch (const ApiError& error) {
        // A request that got an answer is logged by its status, such as 503, and one without an
        // answer by its kind, such as receiveTimeout.
        const QString cause = error.response() ? QString::number(error.statusCode()) : kindText(error.kind());
        logFallback(QStringLiteral("Remote stats failed (%1); falling back to local counts.").arg(cause),
                    error.what());
    } catch (const std::exception& error) {
        // Reached by exceptions other than ApiError, so that these lead to the local counts as
        // well.
        logFallback(QStringLiteral("Unexpected stats error; falling back to local counts."), error.what());
    }
    co_return std::nullopt;
}

} // namespace vemlok
