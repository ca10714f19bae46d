#pragma once

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

namespace vemlok::test {

// What a route handler answers.
struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType;

    static Reply json(const nlohmann::ordered_json& value, int status = 200);
    static Reply raw(QByteArray body, QByteArray contentType, int status = 200);
    static Reply empty(int status);
};

} // namespace vemlok::test
