/*
 * Imitates the import of properties and units into a company, with no web page fetched and no file
 * parsed: what a source run or an upload finds is looked up in what a test scripted into
 * IngestionState. The installer registers handlers that share this state and the backend by
 * reference, each wrapped in guarded with a permission and a way to name the request's target.
 * Runs and uploads pass their records through addToCompany into the state of the property and unit
 * routes, while automatic configuration only previews a page. Pages and uploads therefore have to
 * be scripted before the request that needs them.
 */
#include "fake_backend/ingestion_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/request_parts.h"
#include "fake_backend/route_access.h"

#include <QDateTime>
#include <QUrl>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

std::string nowText() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// Adds the records to the company; a property it already has stays as it is.
void addToCompany(CompanyRecords& records, const QString& companyId, const QList<Json>& added) {
    QStringList known;
    for (const Json& record : records.ofCompany(companyId))
        known += textOf(record, "fingerprint");
    // Taken by value because the company id is written into the record; the caller's list, often a
    // scripted page, stays without one.
    for (Json record : added) {
        if (known.contains(textOf(record, "fingerprint")))
            continue;
        record["companyId"] = companyId.toStdString();
        records.put(record);
    }
}

// Gives the first records of the page's preview, up to the body's "limit". With five records, a
// limit of 2 gives two and a limit of 0 gives none. A missing limit, or one that is not an
// unsigned number, such as -1 or "2", gives all five.
Json pagePreview(const IngestionState::Page& page, const Json& body) {
    const std::size_t limit = body.contains("limit") && body["limit"].is_number_unsigned()
                                  ? body["limit"].get<std::size_t>()
                                  : page.preview.size();
    Json preview = Json::array();
    for (const Json& record : page.preview) {
        if (preview.size() == limit)
            break;
        preview.push_back(record);
    }
    return preview;
}

} // namespace

std::optional<IngestionState::Page> IngestionState::pageAt(const QString& url) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_pages.constFind(QUrl(url).path());
    return found == m_pages.cend() ? std::nullopt : std::optional(*found);
}

void installIngestionRoutes(FakeBackend& backend) {
    // The handlers may keep this reference because the state, once made, lives as long as the
    // backend.
    auto& state = backend.state<IngestionState>();
    // Sources and uploads fill a company's inventory: onboarding and imports. What they add lies outside
    // any property limit, so a user limited to some properties would add what he can neither see nor remove.
    const Permission importing =
        forEveryProperty(anyOf({QStringLiteral("onboarding.run"), QStringLiteral("integration.manage"),
                                QStringLiteral("data.import")}));
    backend.route("GET", "/api/ingestion-sources",
                  guarded(backend, reading(), companyInQuery(), [&state](const ReceivedRequest& request) {
                      const auto companyId = request.queryValue("companyId");
                      Json list = Json::array();
                      // matching() returns copies, so moving them into the answer leaves the
                      // stored sources intact. Without a "companyId" in the query every source is
                      // listed.
                      for (Json& source : state.sources.matching([&](const Json& source) {
                               return !companyId || textOf(source, "companyId") == *companyId;
                           }))
                          list.push_back(std::move(source));
                      return Reply::json(list);
                  }));
    backend.route("POST", "/api/ingestion-sources",
                  guarded(backend, importing, companyInBody(), [&state](const ReceivedRequest& request) {
                      Json source = request.json();
                      if (!source.is_object() || textOf(source, "companyId").isEmpty())
                          return Reply::json({{"error", "companyId is required"}}, 400);
                      // Set before put(), which replaces an object of the same id: an "id" sent by
                      // the client is overwritten, so it cannot pick an existing source to
                      // replace.
                      source["id"] = state.nextId().toStdString();
                      source["createdAt"] = nowText();
                      source["updatedAt"] = nowText();
                      state.sources.put(source);
                      return Reply::json(source, 201);
                  }));
    backend.route(
        "PUT", "/api/ingestion-sources/:id",
        guarded(backend, importing, storedAndChanged(state.sources),
                [&state](const ReceivedRequest& request) {
                    Json changes = request.json();
                    // Written over whatever the client sent under this key. An "id" among the
                    // changes has no effect, since patch() skips it.
                    changes["updatedAt"] = nowText();
                    const auto source = state.sources.patch(request.pathParams.value("id"), changes);
                    return source ? Reply::json(*source) : Reply::json({{"error", "Not found"}}, 404);
                }));
    backend.route(
        "POST", "/api/ingestion-sources/:id/run",
        guarded(backend, importing, storedObject(state.sources),
                [&state, &backend](const ReceivedRequest& request) {
                    // Recording the run doubles as the lookup: patch() gives the updated source,
                    // whose "baseUrl" and "companyId" are needed below, or nothing for an unknown
                    // id.
                    const auto source = state.sources.patch(
                        request.pathParams.value("id"), {{"lastRunAt", nowText()}, {"lastRunStatus", "ok"}});
                    if (!source)
                        return Reply::json({{"error", "Not found"}}, 404);
                    // A scripted report comes before any page: it is answered as it stands and the
                    // run adds nothing to the company.
                    if (const auto report = state.runReport())
                        return Reply::json(*report);
                    if (const auto page = state.pageAt(textOf(*source, "baseUrl"))) {
                        const QString companyId = textOf(*source, "companyId");
                        addToCompany(backend.state<PropertiesState>(), companyId, page->properties);
                        addToCompany(backend.state<UnitsState>(), companyId, page->units);
                        // The counts are those of the scripted page, not of the records newly
                        // added. A page with two properties and three units reports 2 and 3 on a
                        // second run too, although addToCompany then skips the ones it knows.
                        return Reply::json(
                            {{"propertyCount", page->properties.size()}, {"unitCount", page->units.size()}});
                    }
                    return Reply::json(
                        {{"propertyCount", 0}, {"unitCount", 0}, {"message", "Körningen är klar."}});
                }));
    backend.route("POST", "/api/ingestion-sources/auto-config",
                  guarded(backend, importing, noTarget(), [&state](const ReceivedRequest& request) {
                      const Json body = request.json();
                      // Past this check the body is known to be an object with a "url" string,
                      // which the read of body["url"] below relies on: operator[] on a const
                      // object must not be given a missing key.
                      if (textOf(body, "url").isEmpty())
                          return Reply::json({{"error", "url is required"}}, 400);
                      const auto page = state.pageAt(textOf(body, "url"));
                      // An unscripted page is no error here; the same parser configuration is
                      // answered with an empty preview.
                      return Reply::json({{"parserConfig", {{"mode", "html"}, {"listSelector", ".property"}}},
                                          {"preview", page ? pagePreview(*page, body) : Json::array()},
                                          {"effectiveUrl", body["url"]}});
                  }));
    backend.route(
        "POST", "/api/ingestion-uploads",
        guarded(backend, importing, companyInPart(), [&state, &backend](const ReceivedRequest& request) {
            const RequestPart* company = partNamed(request, "companyId");
            const RequestPart* file = partNamed(request, "dataFile");
            if (!company || !file)
                return Reply::json({{"error", "companyId and dataFile are required"}}, 400);
            // The file's name alone selects the script; its content is not read. A name without a
            // script gets the general upload answer, and no property is added.
            const auto scripted = state.uploadOf(file->fileName);
            if (!scripted)
                return Reply::json(state.uploadAnswer());
            // The rows become the uploading company's properties, whichever company the script names.
            Json answer = *scripted;
            QList<Json> records;
            // Iterates by reference so that the company id reaches the answer as well as the
            // copies collected for storing. If the script has no "records", operator[] adds a null
            // under that key and the loop does not run.
            for (Json& record : answer["records"]) {
                record["companyId"] = company->content.toStdString();
                records += record;
            }
            addToCompany(backend.state<PropertiesState>(), QString::fromUtf8(company->content), records);
            return Reply::json(answer);
        }));
}

} // namespace vemlok::test
