#include "fake_backend/reply.h"

#include <nlohmann/json.hpp>

namespace vemlok::test {

Reply Reply::json(const nlohmann::ordered_json& value, int status) {
    // With a charset the server leaves the body uncompressed: Qt asks for brotli, which the server
    // compresses at its slowest setting, about 0.5 ms per kilobyte.
    return raw(QByteArray::fromStdString(value.dump()), "application/json; charset=utf-8", status);
}

Reply Reply::raw(QByteArray body, QByteArray contentType, int status) {
    return Reply{.status = status, .body = std::move(body), .contentType = std::move(contentType)};
}

Reply Reply::empty(int status) {
    return Reply{.status = status};
}

Reply Reply::redirect(QByteArray location, int status) {
    return Reply{.status = status, .location = std::move(location)};
}

} // namespace vemlok::test
