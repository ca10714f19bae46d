#include "core/network/api_error.h"

namespace vemlok {
namespace {

QString kindName(ApiErrorKind kind) {
    switch (kind) {
    case ApiErrorKind::ConnectionTimeout:
        return QStringLiteral("connection timeout");
    case ApiErrorKind::SendTimeout:
        return QStringLiteral("send timeout");
    case ApiErrorKind::ReceiveTimeout:
        return QStringLiteral("receive timeout");
    case ApiErrorKind::BadCertificate:
        return QStringLiteral("bad certificate");
    case ApiErrorKind::BadResponse:
        return QStringLiteral("bad response");
    case ApiErrorKind::Cancelled:
        return QStringLiteral("cancelled");
    case ApiErrorKind::ConnectionError:
        return QStringLiteral("connection error");
    case ApiErrorKind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

ApiError::ApiError(ApiErrorKind kind, ApiRequest request, QString detail, std::optional<ApiResponse> response)
    : m_kind(kind)
    , m_request(std::move(request))
    , m_detail(std::move(detail))
    , m_response(std::move(response))
    , m_what(description().toStdString()) {}

QString ApiError::description() const {
    const QString name = kindName(m_kind);
    return m_detail.isEmpty() ? name : name + QStringLiteral(": ") + m_detail;
}

} // namespace vemlok
