#include "core/network/write_outcome.h"

#include "core/network/api_error.h"

namespace vemlok {

WriteFailure writeFailureOf(const std::exception& error) {
    const auto* api = dynamic_cast<const ApiError*>(&error);
    if (!api)
        return WriteFailure::Refused;
    switch (api->kind()) {
    case ApiErrorKind::BadResponse:
        // A gateway that gave up waiting says nothing of what the server behind it did.
        return api->statusCode() == 504 ? WriteFailure::Unknown : WriteFailure::Refused;
    case ApiErrorKind::ConnectionTimeout:
    case ApiErrorKind::BadCertificate:
        return WriteFailure::Refused;
    case ApiErrorKind::SendTimeout:
    case ApiErrorKind::ReceiveTimeout:
    case ApiErrorKind::Cancelled:
    case ApiErrorKind::ConnectionError:
    case ApiErrorKind::Unknown:
        break;
    }
    return api->reachedServer() ? WriteFailure::Unknown : WriteFailure::Refused;
}

} // namespace vemlok
