/*
 * Keeps one branding record per company in memory and serves it over HTTP. The route lambdas hold
 * a reference to one shared state object and do the JSON work, while the state's methods lock the
 * mutex for their whole body. Records go in and out as copies, so a handler may change what it got
 * while another server thread stores a new one. Reads are wrapped in signedIn(), writes in
 * guarded() with the company taken from the path.
 */
#include "fake_backend/branding_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/route_access.h"

#include <algorithm>

namespace vemlok::test {

using Json = nlohmann::ordered_json;

std::vector<Json> BrandingSourcesState::all() const {
    std::lock_guard lock(m_mutex);
    std::vector<Json> records;
    for (const auto& entry : m_records)
        records.push_back(entry.second);
    return records;
}

std::optional<Json> BrandingSourcesState::find(const QString& companyId) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [id, record] : m_records) {
        if (id == companyId)
            return record;
    }
    return std::nullopt;
}

// Overwrites in place instead of erasing and appending, so after storing A, B and A again the
// order is still A, B. The search also keeps ids unique, which find() relies on when it returns
// the first match.
void BrandingSourcesState::put(const QString& companyId, Json record) {
    std::lock_guard lock(m_mutex);
    for (auto& [id, stored] : m_records) {
        if (id == companyId) {
            stored = std::move(record);
            return;
        }
    }
    m_records.emplace_back(companyId, std::move(record));
}

bool BrandingSourcesState::remove(const QString& companyId) {
    std::lock_guard lock(m_mutex);
    // The count is 0 or 1 because put() keeps ids unique; 0 becomes the route's 404.
    return std::erase_if(m_records, [&companyId](const auto& entry) { return entry.first == companyId; }) > 0;
}

void installBrandingRoutes(FakeBackend& backend) {
    auto& state = backend.state<BrandingSourcesState>();
    // The branding is the whole company's face.
    const Permission importing = forEveryProperty(anyOf({QStringLiteral("branding.import")}));
    const TargetOf company = companyInPath(QStringLiteral("companyId"));
    backend.route("GET", "/api/branding-sources", signedIn(backend, [&state](const ReceivedRequest&) {
                      Json list = Json::array();
                      // all() returned a fresh vector, so moving out of its elements leaves the
                      // stored records intact.
                      for (Json& record : state.all())
                          list.push_back(std::move(record));
                      return Reply::json(list);
                  }));
    backend.route("GET", "/api/branding-sources/:companyId",
                  signedIn(backend, [&state](const ReceivedRequest& request) {
                      const auto record = state.find(request.pathParams.value("companyId"));
                      return record ? Reply::json(*record) : Reply::json({{"error", "Not found"}}, 404);
                  }));
    backend.route("PUT", "/api/branding-sources/:companyId",
                  guarded(backend, importing, company, [&state](const ReceivedRequest& request) {
                      // With exceptions turned off, malformed text parses to a discarded value,
                      // which is not an object either, so both cases end in the 400 below.
                      const Json body =
                          Json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
                      if (!body.is_object())
                          return Reply::json({{"error", "Expected a branding record"}}, 400);
                      const QString companyId = request.pathParams.value("companyId");
                      Json record = body;
                      // The path decides: a different companyId in the body is overwritten, so a
                      // record cannot name another company than the one it is stored under.
                      record["companyId"] = companyId.toStdString();
                      state.put(companyId, record);
                      return Reply::json(record);
                  }));
    backend.route("DELETE", "/api/branding-sources/:companyId",
                  guarded(backend, importing, company, [&state](const ReceivedRequest& request) {
                      return state.remove(request.pathParams.value("companyId"))
                                 ? Reply::empty(204)
                                 : Reply::json({{"error", "Not found"}}, 404);
                  }));
}

} // namespace vemlok::test
