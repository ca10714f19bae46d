/*
 * Keeps requests to move a property between companies and carries out the move when one is
 * accepted. A transfer starts as "pendingSign" and becomes "delivered" or "cancelled" by the
 * answer. Acceptance also rewrites companyId in three other collections: the property records, the
 * journal entries and the work orders. The guards look at opposite sides, the receiving company
 * for creating a transfer and the giving company for answering it.
 */
#include "fake_backend/transfers_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/route_access.h"
#include "fake_backend/route_replies.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"

#include <QUuid>

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

Reply create(TransfersState& state, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    // This check must come before the fields are copied below: operator[] on a const JSON object
    // requires the key to exist.
    for (const char* key : {"propertyId", "fromCompanyId", "toCompanyId"})
        if (textOf(body, key).isEmpty())
            return failure(400, "propertyId, fromCompanyId and toCompanyId are required");
    // Built from the three checked fields alone, so an id, a status or any other key sent by the
    // client is not stored.
    const Json transfer{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                        {"propertyId", body["propertyId"]},
                        {"fromCompanyId", body["fromCompanyId"]},
                        {"toCompanyId", body["toCompanyId"]},
                        {"status", "pendingSign"}};
    state.put(transfer);
    return Reply::json(transfer, 201);
}

Reply list(const TransfersState& state, const ReceivedRequest& request) {
    // A missing companyId and an empty one both end in the 400 below.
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

// The property record, its entries and its work orders change company, as the real backend does when
// the owner approves.
void handOver(FakeBackend& backend, const Json& transfer) {
    const QString propertyId = textOf(transfer, "propertyId");
    const QString from = textOf(transfer, "fromCompanyId");
    const std::string to = textOf(transfer, "toCompanyId").toStdString();
    auto& properties = backend.state<PropertiesState>();
    QList<Json> kept;
    // Each record is a copy, so changing its companyId does not touch the list being walked.
    for (Json record : properties.ofCompany(from)) {
        // A property record is recognised by its fingerprint, which the transfer, the entries and
        // the work orders carry as propertyId.
        if (textOf(record, "fingerprint") != propertyId) {
            kept.append(record);
            continue;
        }
        record["companyId"] = to;
        properties.put(record);
    }
    // The moved record is not in kept, so it no longer belongs to the old company after this call,
    // while that company's other records stay.
    properties.replaceCompany(from, kept);
    // Both conditions must hold. An entry that names the property only in relatedPropertyIds stays
    // with the old company, as does anything about the property that belongs to a third company.
    const auto ofProperty = [&](const Json& object) {
        return textOf(object, "propertyId") == propertyId && textOf(object, "companyId") == from;
    };
    for (JsonCollection* collection : std::initializer_list<JsonCollection*>{
             &backend.state<ZevivovState>(), &backend.state<WorkOrdersState>()})
        for (const Json& object : collection->matching(ofProperty))
            collection->patch(textOf(object, "id"), Json{{"companyId", to}});
}

Reply respond(FakeBackend& backend, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    const auto accept = body.find("accept");
    // Checked before the patch, so a bad answer leaves the transfer's status as it was. The string
    // "true" is refused like a missing value, since only a JSON boolean counts.
    if (accept == body.end() || !accept->is_boolean())
        return failure(400, "accept is required");
    const auto transfer = backend.state<TransfersState>().patch(
        request.pathParams.value(QStringLiteral("id")),
        Json{{"status", accept->get<bool>() ? "delivered" : "cancelled"}});
    if (!transfer)
        return failure(404, "Not found");
    // The companies and the property come from the stored transfer that patch returned, not from
    // the body of the answer, so the answer cannot redirect the property.
    if (accept->get<bool>())
        handOver(backend, *transfer);
    return Reply::json(*transfer);
}

// The company that asks for a property's record makes the transfer; the owning company approves it.
TargetOf askingCompany() {
    return [](const ReceivedRequest& request) {
        const QString to = textOf(bodyObject(request), "toCompanyId");
        return AccessTarget{.companyId = to.isEmpty() ? std::nullopt : std::optional(to)};
    };
}

// The owner's user answers for the property given away, so a user limited to some properties answers
// only for those.
TargetOf owningCompany(TransfersState& transfers) {
    return [&transfers](const ReceivedRequest& request) {
        // Looked up on every request, and before respond changes the transfer. An unknown id gives
        // a target with neither company nor property.
        const auto transfer = transfers.find(request.pathParams.value(QStringLiteral("id")));
        if (!transfer)
            return AccessTarget{};
        // Turns an empty text into an absent value, so the permission is not asked about a company
        // or property whose id is "".
        const auto named = [](const QString& id) { return id.isEmpty() ? std::nullopt : std::optional(id); };
        return AccessTarget{.companyId = named(textOf(*transfer, "fromCompanyId")),
                            .propertyId = named(textOf(*transfer, "propertyId"))};
    };
}

} // namespace

void installTransfersRoutes(FakeBackend& backend) {
    // The handlers and the owningCompany target hold this reference, so the collection must stay
    // in place as long as the routes do. The respond handler takes the whole backend instead,
    // because handing over reaches the other collections.
    auto& transfers = backend.state<TransfersState>();
    backend.route("POST", "/api/transfers",
                  guarded(backend, anyOf({QStringLiteral("transfer.create")}), askingCompany(),
                          [&transfers](const ReceivedRequest& r) { return create(transfers, r); }));
    backend.route("GET", "/api/transfers",
                  guarded(backend, reading(), companyInQuery(),
                          [&transfers](const ReceivedRequest& r) { return list(transfers, r); }));
    backend.route("POST", "/api/transfers/:id/respond",
                  guarded(backend, anyOf({QStringLiteral("transfer.sign")}), owningCompany(transfers),
                          [&backend](const ReceivedRequest& r) { return respond(backend, r); }));
}

} // namespace vemlok::test
