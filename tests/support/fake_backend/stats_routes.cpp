/*
 * Answers the overview request by counting stored objects at the moment of the request, so earlier
 * writes through other routes show in the numbers. One filter on the company serves both the
 * journal entries and the work orders.
 */
#include "fake_backend/stats_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/route_access.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"

#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

Reply overview(FakeBackend& backend, const ReceivedRequest& request) {
    const auto companyId = request.queryValue(QStringLiteral("companyId"));
    const auto ofCompany = [&](const Json& object) {
        return !companyId || textOf(object, "companyId") == *companyId;
    };
    return Reply::json({{"zevivov", backend.state<ZevivovState>().matching(ofCompany).size()},
                        {"documents", 0},
                        {"workorders", backend.state<WorkOrdersState>().matching(ofCompany).size()},
                        {"equipments", 0},
                        {"projects", 0},
                        {"energyReadings", 0}});
}

} // namespace

void installStatsRoutes(FakeBackend& backend) {
    // The handler keeps a reference to the backend and fetches both collections through it on each
    // call, so the backend must outlive the route.
    backend.route("GET", "/api/stats/overview",
                  guarded(backend, reading(), companyInQuery(),
                          [&backend](const ReceivedRequest& r) { return overview(backend, r); }));
}

} // namespace vemlok::test
