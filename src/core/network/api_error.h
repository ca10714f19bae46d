#pragma once

#include "core/network/api_request.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace vemlok {

enum class ApiErrorKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse, // the server answered with a status outside 200-299; the error carries the answer
    Cancelled,
    ConnectionError,
    Unknown,
};

// A failed request of ApiClient.
class ApiError final : public std::exception {
public:
    ApiError(ApiErrorKind kind, ApiRequest request, QString detail, std::optional<ApiResponse> response = {});

    ApiErrorKind kind() const { return m_kind; }
    const ApiRequest& request() const { return m_request; }
    // The request as its caller made it, before the request interceptors: what a repetition starts
    // from, so that it carries what the interceptors add now (the token of this moment, or none).
    const ApiRequest& sourceRequest() const { return m_sourceRequest ? *m_sourceRequest : m_request; }
    void setSourceRequest(ApiRequest request) { m_sourceRequest = std::move(request); }
    const std::optional<ApiResponse>& response() const { return m_response; }
    // Whether the request went out, whole or in part: the server may then have acted on it although
    // no answer came. False when no connection was made.
    bool reachedServer() const { return m_reachedServer || m_response.has_value(); }
    void setReachedServer(bool reached) { m_reachedServer = reached; }
    // The answer's status, or 0 when there was no answer.
    int statusCode() const { return m_response ? m_response->statusCode : 0; }
    // What happened, in Swedish, for messages to the user: no connection, a time-out, the status of an
    // error answer. Never a body, a header or a query.
    QString description() const;
    // The same in English with the transport's detail, for the log; also what() gives it.
    QString technicalDescription() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    ApiErrorKind m_kind;
    ApiRequest m_request;
    std::optional<ApiRequest> m_sourceRequest;
    QString m_detail;
    std::optional<ApiResponse> m_response;
    bool m_reachedServer = false;
    std::string m_what;
};

} // namespace vemlok
