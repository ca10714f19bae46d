/*
 * Stores journal entries and searches them by company, property and free text. A listing passes
 * each entry through the company test first, then the optional property and text tests, and cuts
 * the result at the limit. Creating demands a complete entry, including its id, whereas changes
 * and removals go through the shared replies. All writes need the same action, checked against the
 * company and property of the entry.
 */
#include "fake_backend/zevivov_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/route_access.h"
#include "fake_backend/route_replies.h"

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

bool concernsProperty(const Json& entry, const QString& propertyId) {
    if (textOf(entry, "propertyId") == propertyId)
        return true;
    const auto related = entry.find("relatedPropertyIds");
    // Comparing a JSON value with a string is simply false for numbers or null, so odd elements in
    // the array do no harm.
    return related != entry.end() && related->is_array() &&
           std::ranges::any_of(*related, [&](const Json& id) { return id == propertyId.toStdString(); });
}

// Finds the query as a part of any one text or tag, ignoring case: "pump" matches a component
// "Heat Pump". The words of a longer query are not looked for separately.
bool mentions(const Json& entry, const QString& query) {
    for (const char* key : {"transcript", "component", "actionType", "vendor"})
        if (textOf(entry, key).contains(query, Qt::CaseInsensitive))
            return true;
    const auto tags = entry.find("tags");
    return tags != entry.end() && tags->is_array() && std::ranges::any_of(*tags, [&](const Json& tag) {
               // The type test must come first, since get<std::string> throws on a value that is
               // not a string.
               return tag.is_string() &&
                      QString::fromStdString(tag.get<std::string>()).contains(query, Qt::CaseInsensitive);
           });
}

Reply list(FakeBackend& backend, const ReceivedRequest& request) {
    const QString companyId = request.queryValue(QStringLiteral("companyId")).value_or(QString());
    if (companyId.isEmpty())
        return failure(400, "companyId is required");
    const auto propertyId = request.queryValue(QStringLiteral("propertyId"));
    const auto query = request.queryValue(QStringLiteral("q"));
    // Without a limit the value is -1, which turns the cap off, as any negative number does. Text
    // that is no number becomes 0 and gives an empty list.
    const qsizetype limit =
        request.queryValue(QStringLiteral("limit")).value_or(QStringLiteral("-1")).toLongLong();
    Json entries = Json::array();
    for (const Json& entry : backend.state<ZevivovState>().matching([&](const Json& e) {
             return textOf(e, "companyId") == companyId &&
                    (!propertyId || concernsProperty(e, *propertyId)) && (!query || mentions(e, *query));
         })) {
        // Tested before adding, so limit=2 stops at the third match and returns two entries, and
        // limit=0 returns none. Only entries that passed the filter count.
        if (limit >= 0 && qsizetype(entries.size()) >= limit)
            break;
        entries.push_back(entry);
    }
    return Reply::json(entries);
}

Reply create(FakeBackend& backend, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    // The client must choose the id here; none is generated, and an id already in use is answered
    // with 409 below.
    for (const char* key : {"id", "companyId", "propertyId", "createdById", "date"})
        if (textOf(body, key).isEmpty())
            return failure(400, "id, companyId, propertyId, createdById and date are required");
    if (!backend.state<ZevivovState>().insert(body))
        return failure(409, "An entry with this id exists");
    return Reply::json(body, 201);
}

} // namespace

void installZevivovRoutes(FakeBackend& backend) {
    auto& entries = backend.state<ZevivovState>();
    const QStringList writing{QStringLiteral("commit.create")};
    backend.route("GET", "/api/zevivov",
                  guarded(backend, reading(), companyInQuery(),
                          [&backend](const ReceivedRequest& r) { return list(backend, r); }));
    backend.route("POST", "/api/zevivov",
                  guarded(backend, anyOf(writing), companyInBody("propertyId"),
                          [&backend](const ReceivedRequest& r) { return create(backend, r); }));
    // The action must be held on the entry as stored and as the body would leave it, while a
    // removal has only the stored one to check.
    backend.route("PATCH", "/api/zevivov/:id",
                  guarded(backend, anyOf(writing), storedAndChanged(entries),
                          [&entries](const ReceivedRequest& r) { return patched(entries, r); }));
    backend.route("DELETE", "/api/zevivov/:id",
                  guarded(backend, anyOf(writing), storedObject(entries),
                          [&entries](const ReceivedRequest& r) { return removed(entries, r); }));
}

} // namespace vemlok::test
