#pragma once

#include "core/network/http_headers.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <variant>

class QIODevice;

namespace vemlok {

// One part of a multipart/form-data body.
struct MultipartPart {
    QByteArray name;
    QByteArray data;
    QString fileName;       // empty for a plain form field
    QByteArray contentType; // empty leaves the part without a type
    // When set, the body is streamed from the device this opens, anew each time the request goes out,
    // instead of `data`; what it throws fails the request.
    std::function<std::unique_ptr<QIODevice>()> openBody;
};

using MultipartBody = QList<MultipartPart>;
// No body, a JSON document, or a multipart form.
using ApiBody = std::variant<std::monostate, nlohmann::ordered_json, MultipartBody>;
using QueryItems = QList<QPair<QString, QString>>;

struct ApiRequest {
    QByteArray method = "GET";
    // An absolute path such as "/api/users", appended to the client's base URL, or a full http(s) URL.
    QString path;
    QueryItems query;
    HttpHeaders headers;
    ApiBody body;
    // Values that travel with this request and its repetitions, never sent.
    QVariantMap extras;
    // False leaves a successful answer undecoded in ApiResponse::body, for a caller that can tell
    // from the bytes alone whether it needs them decoded at all.
    bool decodeAnswer = true;
};

struct ApiResponse {
    int statusCode = 0;
    HttpHeaders headers;
    // A JSON answer decoded; any other answer as text; null when the body is empty or left undecoded.
    nlohmann::ordered_json data;
    // The answer as received, when the request left it undecoded.
    QByteArray body;
    // The request as it went out, after the request interceptors.
    ApiRequest request;
};

// The value as one path segment: every character outside the unreserved set, "/" and "?" included,
// percent-encoded, so that an id can never reach another path or start a query.
QString pathSegment(const QString& value);

} // namespace vemlok
