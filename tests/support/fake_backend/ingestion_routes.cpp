#include "fake_backend/ingestion_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/request_parts.h"

#include <QDateTime>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

std::string nowText() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

void installIngestionRoutes(FakeBackend& backend) {
    auto& state = backend.state<IngestionState>();
    backend.route("GET", "/api/ingestion-sources", [&state](const ReceivedRequest& request) {
        const auto companyId = request.queryValue("companyId");
        Json list = Json::array();
        for (Json& source : state.sources.matching(
                 [&](const Json& source) { return !companyId || textOf(source, "companyId") == *companyId; }))
            list.push_back(std::move(source));
        return Reply::json(list);
    });
    backend.route("POST", "/api/ingestion-sources", [&state](const ReceivedRequest& request) {
        Json source = request.json();
        if (!source.is_object() || textOf(source, "companyId").isEmpty())
            return Reply::json({{"error", "companyId is required"}}, 400);
        source["id"] = state.nextId().toStdString();
        source["createdAt"] = nowText();
        source["updatedAt"] = nowText();
        state.sources.put(source);
        return Reply::json(source, 201);
    });
    backend.route("PUT", "/api/ingestion-sources/:id", [&state](const ReceivedRequest& request) {
        Json changes = request.json();
        changes["updatedAt"] = nowText();
        const auto source = state.sources.patch(request.pathParams.value("id"), changes);
        return source ? Reply::json(*source) : Reply::json({{"error", "Not found"}}, 404);
    });
    backend.route("POST", "/api/ingestion-sources/:id/run", [&state](const ReceivedRequest& request) {
        const auto source = state.sources.patch(request.pathParams.value("id"),
                                                {{"lastRunAt", nowText()}, {"lastRunStatus", "ok"}});
        if (!source)
            return Reply::json({{"error", "Not found"}}, 404);
        return Reply::json({{"propertyCount", 0}, {"unitCount", 0}, {"message", "Körningen är klar."}});
    });
    backend.route("POST", "/api/ingestion-sources/auto-config", [](const ReceivedRequest& request) {
        const Json body = request.json();
        if (textOf(body, "url").isEmpty())
            return Reply::json({{"error", "url is required"}}, 400);
        return Reply::json({{"parserConfig", {{"mode", "html"}, {"listSelector", ".property"}}},
                            {"preview", Json::array()},
                            {"effectiveUrl", body["url"]}});
    });
    backend.route("POST", "/api/ingestion-uploads", [&state](const ReceivedRequest& request) {
        if (!partNamed(request, "companyId") || !partNamed(request, "dataFile"))
            return Reply::json({{"error", "companyId and dataFile are required"}}, 400);
        return Reply::json(state.uploadAnswer());
    });
}

} // namespace vemlok::test
