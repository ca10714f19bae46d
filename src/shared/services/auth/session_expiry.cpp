/*
 * Turns a 401 answer into a tokenRejected signal carrying the bearer token its request was sent
 * with. The interceptor and reportStatus both take the token from the headers and end in
 * reportRejectedToken, which queues the signal on the single hub.
 */
#include "shared/services/auth/session_expiry.h"

#include "core/async/task.h"
#include "core/network/http_headers.h"

namespace vemlok {

SessionExpiry& SessionExpiry::events() {
    static SessionExpiry* const hub = new SessionExpiry; // lives for the whole process
    return *hub;
}

void SessionExpiry::reportRejectedToken(const std::optional<QString>& token) {
    const QString trimmed = token.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return;
    SessionExpiry* hub = &events();
    // The lambda owns its copy of the token, because it runs from the event loop of the hub's
    // thread when the caller's argument may be gone.
    QMetaObject::invokeMethod(
        hub, [hub, trimmed] { emit hub->tokenRejected(trimmed); }, Qt::QueuedConnection);
}

void SessionExpiry::reportStatus(int statusCode, const HttpHeaders& headers) {
    if (statusCode == 401)
        reportRejectedToken(bearerTokenFromHeaders(headers));
}

std::optional<QString> bearerTokenFromHeaders(const HttpHeaders& headers) {
    static const QLatin1String scheme("bearer ");
    for (const auto& [name, value] : headers.fields()) {
        if (name.compare("authorization", Qt::CaseInsensitive) != 0)
            continue;
        const QString text = QString::fromUtf8(value).trimmed();
        // A field with another scheme is passed over and the search goes on.
        if (text.startsWith(scheme, Qt::CaseInsensitive))
            return text.mid(scheme.size()).trimmed();
    }
    return std::nullopt;
}

Task<Intercepted<ApiError>> SessionExpiryInterceptor::onError(ApiError error, ApiClient&) {
    if (error.statusCode() == 401)
        SessionExpiry::reportRejectedToken(bearerTokenFromHeaders(error.request().headers));
    return makeReadyTask(Intercepted<ApiError>::next(std::move(error)));
}

} // namespace vemlok
