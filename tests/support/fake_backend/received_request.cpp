/*
 * Looks up headers and query values by linear search, where the first match wins, and parses the
 * body anew on each call of json.
 */
#include "fake_backend/received_request.h"

#include <nlohmann/json.hpp>

namespace vemlok::test {

QByteArray ReceivedRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// "?scope=" gives an empty text, a missing scope gives nullopt.
std::optional<QString> ReceivedRequest::queryValue(const QString& key) const {
    for (const auto& [itemKey, value] : query)
        if (itemKey == key)
            return value;
    return std::nullopt;
}

nlohmann::ordered_json ReceivedRequest::json() const {
    return nlohmann::ordered_json::parse(body.cbegin(), body.cend());
}

} // namespace vemlok::test
