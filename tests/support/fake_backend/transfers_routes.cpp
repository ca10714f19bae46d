#include "fake_backend/transfers_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/route_replies.h"

#include <QUuid>

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

Reply create(TransfersState& state, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    for (const char* key : {"propertyId", "fromCompanyId", "toCompanyId"})
        if (textOf(body, key).isEmpty())
            return failure(400, "propertyId, fromCompanyId and toCompanyId are required");
    const Json transfer{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                        {"propertyId", body["propertyId"]},
                        {"fromCompanyId", body["fromCompanyId"]},
                        {"toCompanyId", body["toCompanyId"]},
                        {"status", "pendingSign"}};
    state.put(transfer);
    return Reply::json(transfer, 201);
}

Reply list(const TransfersState& state, const ReceivedRequest& request) {
    const QString companyId = request.queryValue(QStringLiteral("companyId")).value_or(QString());
    if (companyId.isEmpty())
        return failure(400, "companyId is required");
    Json transfers = Json::array();
    for (const Json& transfer : state.matching([&](const Json& t) {
             return textOf(t, "fromCompanyId") == companyId || textOf(t, "toCompanyId") == companyId;
         }))
        transfers.push_back(transfer);
    return Reply::json(transfers);
}

Reply respond(TransfersState& state, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    const auto accept = body.find("accept");
    if (accept == body.end() || !accept->is_boolean())
        return failure(400, "accept is required");
    const auto transfer = state.patch(request.pathParams.value(QStringLiteral("id")),
                                      Json{{"status", accept->get<bool>() ? "delivered" : "cancelled"}});
    return transfer ? Reply::json(*transfer) : failure(404, "Not found");
}

} // namespace

void installTransfersRoutes(FakeBackend& backend) {
    backend.route("POST", "/api/transfers", [&backend](const ReceivedRequest& r) {
        return create(backend.state<TransfersState>(), r);
    });
    backend.route("GET", "/api/transfers",
                  [&backend](const ReceivedRequest& r) { return list(backend.state<TransfersState>(), r); });
    backend.route("POST", "/api/transfers/:id/respond", [&backend](const ReceivedRequest& r) {
        return respond(backend.state<TransfersState>(), r);
    });
}

} // namespace vemlok::test
