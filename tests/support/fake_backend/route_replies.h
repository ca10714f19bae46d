#pragma once

#include "fake_backend/received_request.h"
#include "fake_backend/reply.h"

#include <nlohmann/json_fwd.hpp>

namespace vemlok::test {

class JsonCollection;

// What the route families answer alike.
Reply failure(int status, const char* message);
// The body's object, or an empty one when the body is not a JSON object.
nlohmann::ordered_json bodyObject(const ReceivedRequest& request);
// PATCH of the object named by the path's :id: its keys set to the body's; 404 when unknown.
Reply patched(JsonCollection& collection, const ReceivedRequest& request);
// DELETE of the object named by the path's :id: 204, or 404 when unknown.
Reply removed(JsonCollection& collection, const ReceivedRequest& request);

} // namespace vemlok::test
