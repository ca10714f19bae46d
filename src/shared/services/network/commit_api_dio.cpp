#include "shared/services/network/commit_api_dio.h"

#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/api_interceptor.h"
#include "core/prefs/preference_store.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/session_expiry.h"
#include "shared/services/auth/windows_dpapi.h"

#include <QUrl>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

constexpr int maxRetries = 3;
constexpr auto firstRetryWait = 300ms;

int defaultPort(const QString& scheme) {
    if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return 443;
    if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        return 80;
    return -1;
}

// Puts the stored token on every request to the backend's own origin. A missing or unreadable
// token is no error: the request goes without, and the backend's answer decides.
class BearerTokenInterceptor final : public ApiInterceptor {
public:
    BearerTokenInterceptor(std::shared_ptr<PreferenceStore> preferences, const QString& baseUrl)
        : m_preferences(std::move(preferences))
        , m_baseUrl(baseUrl) {}

    Task<Intercepted<ApiRequest>> onRequest(ApiRequest request, ApiClient& client) override {
        if (!goesToBase(request, client))
            co_return Intercepted<ApiRequest>::next(std::move(request));
        try {
            const std::optional<QString> stored = co_await m_preferences->getString(authTokenPreferenceKey);
            const QString token = stored ? unprotected(*stored) : QString();
            if (!token.isEmpty())
                request.headers.set("Authorization", "Bearer " + token.toUtf8());
        } catch (...) {
            // Sent without a token.
        }
        co_return Intercepted<ApiRequest>::next(std::move(request));
    }

private:
    // A path is appended to the base URL, so it cannot leave the base's origin; a full URL may.
    bool goesToBase(const ApiRequest& request, const ApiClient& client) const {
        return request.path.startsWith(u'/') || sameOrigin(client.urlOf(request), m_baseUrl);
    }

    // The stored value is read for every request; the same value opens to the same token, so it is
    // unprotected only when it changes.
    QString unprotected(const QString& stored) {
        if (stored != m_lastStored) {
            m_lastToken = dpapiUnprotect(stored).trimmed();
            m_lastStored = stored;
        }
        return m_lastToken;
    }

    std::shared_ptr<PreferenceStore> m_preferences;
    QUrl m_baseUrl;
    QString m_lastStored;
    QString m_lastToken;
};

bool isRetriable(const ApiError& error) {
    switch (error.kind()) {
    case ApiErrorKind::ConnectionTimeout:
    case ApiErrorKind::SendTimeout:
    case ApiErrorKind::ReceiveTimeout:
    case ApiErrorKind::ConnectionError:
        return true;
    case ApiErrorKind::BadResponse: {
        const int status = error.statusCode();
        return status == 502 || status == 503 || status == 504;
    }
    default:
        return false;
    }
}

// Sends a failed read again through the same client, so each try runs the whole chain anew.
class RetryInterceptor final : public ApiInterceptor {
public:
    Task<Intercepted<ApiError>> onError(ApiError error, ApiClient& client) override {
        const QByteArray method = error.request().method.toUpper();
        const int count = error.request().extras.value(retryAttemptExtra).toInt();
        if ((method != "GET" && method != "HEAD") || !isRetriable(error) || count + 1 > maxRetries ||
            error.request().extras.value(noRetryExtra).toBool())
            co_return Intercepted<ApiError>::next(std::move(error));

        // From the caller's request, so that the interceptors add what holds now (a token removed
        // at sign-out meanwhile is not sent again).
        ApiRequest request = error.sourceRequest();
        request.extras.insert(retryAttemptExtra, count + 1);
        co_await delay(firstRetryWait * (1 << count));
        std::optional<ApiError> retryError;
        try {
            ApiResponse response = co_await client.fetch(std::move(request));
            co_return Intercepted<ApiError>::resolve(std::move(response));
        } catch (const ApiError& failure) {
            retryError = failure;
        }
        co_return Intercepted<ApiError>::next(std::move(*retryError));
    }
};

} // namespace

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

std::shared_ptr<ApiClient> createCommitApiClient(std::shared_ptr<PreferenceStore> preferences,
                                                 const QString& baseUrl, CommitApiTimeouts timeouts) {
    auto client = ApiClient::create({
        .baseUrl = baseUrl,
        .headers = {{"Accept", "application/json"}},
        .connectTimeout = timeouts.connectTimeout,
        .receiveTimeout = timeouts.receiveTimeout,
    });
    client->addInterceptor(std::make_shared<BearerTokenInterceptor>(std::move(preferences), baseUrl));
    client->addInterceptor(std::make_shared<RetryInterceptor>());
    client->addInterceptor(std::make_shared<SessionExpiryInterceptor>());
    return client;
}

} // namespace vemlok
