/*
 * Turns the kind of a failed request into two texts: a Swedish one for the user and an English one
 * for technical use. The constructor builds the technical text once and keeps it in m_what, while
 * the two description methods compose theirs on each call. The user's text draws on kind and
 * status alone, so the detail never reaches it.
 */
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
    // Unknown and a value outside the enumerators both end here, so each path returns a text.
    return QStringLiteral("unknown");
}

// What happened, in the words the user reads.
QString swedishDescription(ApiErrorKind kind, int status) {
    switch (kind) {
    case ApiErrorKind::ConnectionTimeout:
        return QStringLiteral("ingen anslutning till servern inom tidsgränsen");
    case ApiErrorKind::SendTimeout:
        return QStringLiteral("begäran hann inte skickas inom tidsgränsen");
    case ApiErrorKind::ReceiveTimeout:
        return QStringLiteral("servern svarade inte inom tidsgränsen");
    case ApiErrorKind::BadCertificate:
        return QStringLiteral("serverns certifikat kunde inte godkännas");
    case ApiErrorKind::BadResponse:
        // Status 503 gives "(status 503)"; zero or less leaves the number out.
        return status > 0 ? QStringLiteral("servern svarade med ett fel (status %1)").arg(status)
                          : QStringLiteral("servern svarade med ett fel");
    case ApiErrorKind::Cancelled:
        return QStringLiteral("begäran avbröts");
    case ApiErrorKind::ConnectionError:
        return QStringLiteral("ingen anslutning till servern");
    case ApiErrorKind::Unknown:
        break;
    }
    return QStringLiteral("okänt nätverksfel");
}

} // namespace

// technicalDescription() reads m_kind and m_detail, so both must be declared before m_what:
// members are initialised in declaration order.
ApiError::ApiError(ApiErrorKind kind, ApiRequest request, QString detail, std::optional<ApiResponse> response)
    : m_kind(kind)
    , m_request(std::move(request))
    , m_detail(std::move(detail))
    , m_response(std::move(response))
    , m_what(technicalDescription().toStdString()) {}

QString ApiError::description() const {
    return swedishDescription(m_kind, statusCode());
}

QString ApiError::technicalDescription() const {
    const QString name = kindName(m_kind);
    // BadResponse with detail "status 404" gives "bad response: status 404".
    return m_detail.isEmpty() ? name : name + QStringLiteral(": ") + m_detail;
}

} // namespace vemlok
