#pragma once

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

namespace vemlok::test {

// What a route handler answers.
struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    // Sent as the "Location" header when set (a redirect).
    QByteArray location;

    static Reply json(const nlohmann::ordered_json& value, int status = 200);
    static Reply raw(QByteArray body, QByteArray contentType, int status = 200);
    static Reply empty(int status);
    static Reply redirect(QByteArray location, int status = 302);
};

} // namespace vemlok::test
