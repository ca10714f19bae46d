#pragma once

#include "core/async/clock.h"
#include "core/network/api_request.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QNetworkAccessManager;
class QUrl;

namespace vemlok {

class ApiError;
class ApiInterceptor;
template <typename T>
class Task;

struct ApiClientOptions {
    QString baseUrl;
    // Sent with every request unless the request sets a field of the same name.
    HttpHeaders headers;
    // Time allowed to reach the server; none waits as long as the network does.
    std::optional<Clock::Duration> connectTimeout;
    // Time allowed between the request going out, or the last data coming in, and more data.
    std::optional<Clock::Duration> receiveTimeout;
};

// The HTTP client every backend conversation goes through: a base URL, default headers,
// time-outs timed on Clock::current(), JSON and multipart bodies, and a chain of interceptors.
// Certificate errors are never ignored and redirects stay on the request's own origin.
// Requests in flight keep their client alive; all work happens on the creating thread.
class ApiClient final : public std::enable_shared_from_this<ApiClient> {
    struct Passkey {};

public:
    static std::shared_ptr<ApiClient> create(ApiClientOptions options);
    ApiClient(Passkey, ApiClientOptions options);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    void addInterceptor(std::shared_ptr<ApiInterceptor> interceptor);

    // Sends the request through the whole interceptor chain. Status 200-299 gives the answer;
    // everything else fails with ApiError.
    Task<ApiResponse> fetch(ApiRequest request);

    // The request's address: its path appended to the base URL unless it is a full http(s) URL.
    QUrl urlOf(const ApiRequest& request) const;

private:
    using Outcome = std::variant<ApiResponse, ApiError>;

    Task<Outcome> transmit(const ApiRequest& request);

    ApiClientOptions m_options;
    std::vector<std::shared_ptr<ApiInterceptor>> m_interceptors;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace vemlok
