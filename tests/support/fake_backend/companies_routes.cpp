/*
 * Serves the company list and its changes from a shared CompaniesState. The installed lambdas only
 * pick the state objects and pass them to the free functions above them, which check the body,
 * change the collection and turn its result into a reply. A refused insert becomes 409 and a patch
 * that finds no company becomes 404. Listing is wrapped in signedIn(), every change in
 * masterOnly().
 */
#include "fake_backend/companies_routes.h"

#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/route_access.h"
#include "fake_backend/route_replies.h"

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

Reply list(const CompaniesState& state) {
    Json companies = Json::array();
    for (const Json& company : state.all())
        companies.push_back(company);
    return Reply::json(companies);
}

Reply create(CompaniesState& state, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    // This check has to precede the body["id"] and body["name"] below: operator[] on a const JSON
    // object requires the key to exist.
    if (textOf(body, "id").isEmpty() || textOf(body, "name").isEmpty())
        return failure(400, "id and name are required");
    // Built from these two fields alone, so anything else the client sent is dropped.
    const Json company{{"id", body["id"]}, {"name", body["name"]}};
    if (!state.insert(company))
        return failure(409, "A company with this id exists");
    return Reply::json(company, 201);
}

Reply setOriginalAdmin(CompaniesState& state, const AccountsState& accounts, const ReceivedRequest& request) {
    const QString userId = textOf(bodyObject(request), "userId");
    if (userId.isEmpty())
        return failure(400, "userId is required");
    Json changes{{"originalAdminUserId", userId.toStdString()}};
    // An id without an account is still accepted; the patch then carries originalAdminUserId
    // alone, without e-mail address and display name.
    if (const auto account = accounts.account(userId)) {
        changes["originalAdminEmail"] = account->email.toStdString();
        changes["originalAdminDisplayName"] = account->displayName.toStdString();
    }
    const auto company = state.patch(request.pathParams.value(QStringLiteral("id")), changes);
    return company ? Reply::json(*company) : failure(404, "Not found");
}

} // namespace

void installCompaniesRoutes(FakeBackend& backend) {
    auto& companies = backend.state<CompaniesState>();
    // Companies, and who holds a company's original account, are the master administrator's: a company's
    // own administrator choosing the original account would give himself its rights.
    backend.route("GET", "/api/companies",
                  signedIn(backend, [&companies](const ReceivedRequest&) { return list(companies); }));
    backend.route("POST", "/api/companies", masterOnly(backend, [&companies](const ReceivedRequest& r) {
                      return create(companies, r);
                  }));
    backend.route("PATCH", "/api/companies/:id/original-admin",
                  masterOnly(backend, [&backend, &companies](const ReceivedRequest& r) {
                      // The accounts are looked up on each request, so installing these routes
                      // does not depend on AccountsState having been set up before.
                      return setOriginalAdmin(companies, backend.state<AccountsState>(), r);
                  }));
    backend.route("DELETE", "/api/companies/:id", masterOnly(backend, [&companies](const ReceivedRequest& r) {
                      return removed(companies, r);
                  }));
}

} // namespace vemlok::test
