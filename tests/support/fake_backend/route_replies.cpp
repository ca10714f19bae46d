/*
 * Builds the replies and reads the body and :id for handlers whose work is a plain change or
 * removal in a JsonCollection.
 */
#include "fake_backend/route_replies.h"

#include "fake_backend/json_collection.h"

#include <nlohmann/json.hpp>

namespace vemlok::test {

Reply failure(int status, const char* message) {
    return Reply::json({{"error", message}}, status);
}

nlohmann::ordered_json bodyObject(const ReceivedRequest& request) {
    // With exceptions turned off, parse returns a discarded value for malformed text. That is no
    // object, so the caller gets an empty one and its own checks for required fields produce the
    // error.
    const auto body =
        nlohmann::ordered_json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
    return body.is_object() ? body : nlohmann::ordered_json::object();
}

Reply patched(JsonCollection& collection, const ReceivedRequest& request) {
    const auto object = collection.patch(request.pathParams.value(QStringLiteral("id")), bodyObject(request));
    return object ? Reply::json(*object) : failure(404, "Not found");
}

Reply removed(JsonCollection& collection, const ReceivedRequest& request) {
    return collection.remove(request.pathParams.value(QStringLiteral("id"))) ? Reply::empty(204)
                                                                             : failure(404, "Not found");
}

} // namespace vemlok::test
