#include "fake_backend/reply.h"

#include <nlohmann/json.hpp>

namespace vemlok::test {

Reply Reply::json(const nlohmann::ordered_json& value, int status) {
    return raw(QByteArray::fromStdString(value.dump()), "application/json", status);
}

Reply Reply::raw(QByteArray body, QByteArray contentType, int status) {
    return Reply{.status = status, .body = std::move(body), .contentType = std::move(contentType)};
}

Reply Reply::empty(int status) {
    return Reply{.status = status};
}

} // namespace vemlok::test
