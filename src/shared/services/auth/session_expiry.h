#pragma once

#include "core/network/api_interceptor.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vemlok {

class HttpHeaders;

// The process-wide hub on which rejected bearer tokens are reported. Reporting is decoupled from
// handling: anything that sees a 401 may report, and only the session expiry guard decides.
class SessionExpiry final : public QObject {
    Q_OBJECT

public:
    // The hub, made on first use. Listen to tokenRejected on it.
    static SessionExpiry& events();

    // Trims the token; a non-empty one reaches the listeners after the caller has returned. A report
    // made while nobody listens is lost.
    static void reportRejectedToken(const std::optional<QString>& token);
    // On status 401, reports the bearer token of the headers; any other status does nothing.
    static void reportStatus(int statusCode, const HttpHeaders& headers);

signals:
    void tokenRejected(const QString& token);

private:
    SessionExpiry() = default;
};

// The token of the first "Authorization" field whose value is "Bearer <token>", names and the
// scheme word matched without regard to case; the token keeps its own case.
std::optional<QString> bearerTokenFromHeaders(const HttpHeaders& headers);

// Reports the token a request was sent with whenever its answer is 401; passes every error on.
class SessionExpiryInterceptor final : public ApiInterceptor {
public:
    Task<Intercepted<ApiError>> onError(ApiError error, ApiClient& client) override;
};

} // namespace vemlok
