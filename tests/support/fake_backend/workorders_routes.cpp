/*
 * Serves the work orders of a company as a small create, read, change and delete interface over
 * one collection. Listing and creating have handlers here, while changes and removals use the
 * shared replies. Every write is guarded by one flag of WorkorderRights, worked out for the caller
 * and the order's company and property; reading needs only a company the caller acts for.
 */
#include "fake_backend/workorders_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/route_access.h"
#include "fake_backend/route_replies.h"
#include "shared/rbac/workorder_rights.h"

#include <QDateTime>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

Reply list(FakeBackend& backend, const ReceivedRequest& request) {
    const QString companyId = request.queryValue(QStringLiteral("companyId")).value_or(QString());
    if (companyId.isEmpty())
        return failure(400, "companyId is required");
    // toLongLong yields 0 for text that is no number, so limit=abc gives an empty page rather than
    // the default of 200.
    const qsizetype limit =
        request.queryValue(QStringLiteral("limit")).value_or(QStringLiteral("200")).toLongLong();
    const qsizetype offset =
        request.queryValue(QStringLiteral("offset")).value_or(QStringLiteral("0")).toLongLong();
    const QList<Json> orders = backend.state<WorkOrdersState>().matching(
        [&](const Json& o) { return textOf(o, "companyId") == companyId; });
    Json page = Json::array();
    // The offset counts within the company's orders, not the whole collection. With 250 of them,
    // offset=200 and limit=200 give the last 50; an offset past the end gives an empty array.
    for (const Json& order : orders.mid(offset, limit))
        page.push_back(order);
    return Reply::json(page);
}

Reply create(FakeBackend& backend, const ReceivedRequest& request) {
    Json order = bodyObject(request);
    if (textOf(order, "companyId").isEmpty() || textOf(order, "propertyId").isEmpty())
        return failure(400, "companyId and propertyId are required");
    // contains looks at the key alone, so an id, status or createdAt that was sent stays as sent,
    // even when its value is null.
    if (!order.contains("id"))
        order["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (!order.contains("status"))
        order["status"] = "open";
    if (!order.contains("createdAt"))
        order["createdAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // The defaults are filled in before this, so the stored order and the one in the reply are the
    // same. A refused insert is answered with 409.
    if (!backend.state<WorkOrdersState>().insert(order))
        return failure(409, "A work order with this id exists");
    return Reply::json(order, 201);
}

// The work order rights of the permission table, on the order's company and property.
Permission workorderRight(bool WorkorderRights::*right) {
    // The member pointer selects which flag to read, so one function serves creating, changing and
    // deleting. The rights are computed anew for each request's caller and target.
    return [right](const RbacContext& caller, const AccessTarget& target) {
        return workorderRights(caller, target).*right;
    };
}

} // namespace

void installWorkOrderRoutes(FakeBackend& backend) {
    auto& orders = backend.state<WorkOrdersState>();
    backend.route("GET", "/api/workorders",
                  guarded(backend, reading(), companyInQuery(),
                          [&backend](const ReceivedRequest& r) { return list(backend, r); }));
    backend.route("POST", "/api/workorders",
                  guarded(backend, workorderRight(&WorkorderRights::mayCreate), companyInBody("propertyId"),
                          [&backend](const ReceivedRequest& r) { return create(backend, r); }));
    // A change that moves an order to another company or property needs mayChange on the old place
    // and on the new one.
    backend.route("PATCH", "/api/workorders/:id",
                  guarded(backend, workorderRight(&WorkorderRights::mayChange), storedAndChanged(orders),
                          [&orders](const ReceivedRequest& r) { return patched(orders, r); }));
    backend.route("DELETE", "/api/workorders/:id",
                  guarded(backend, workorderRight(&WorkorderRights::mayDelete), storedObject(orders),
                          [&orders](const ReceivedRequest& r) { return removed(orders, r); }));
}

} // namespace vemlok::test
