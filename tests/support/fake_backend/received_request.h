#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>

namespace vemlok::test {

// One part of a multipart/form-data body.
struct RequestPart {
    QString name;
    QString fileName;
    QString contentType;
    QByteArray content;
};

// A request as the fake backend received it: what a route handler reads and what the request log keeps.
struct ReceivedRequest {
    QString method;
    QString path;                             // decoded, without the query
    QString rawPath;                          // as sent, still percent-encoded, without the query
    QList<std::pair<QString, QString>> query; // decoded, in the order sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body; // empty for a multipart body, whose parts are in `parts`
    QList<RequestPart> parts;
    QHash<QString, QString>
        pathParams; // for the handler of a pattern such as "/api/users/:id"; empty in the log

    // The first value of the header, its name compared without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    std::optional<QString> queryValue(const QString& key) const;
    // The body parsed as JSON; throws nlohmann's parse_error when it is not JSON.
    nlohmann::ordered_json json() const;
};

} // namespace vemlok::test
