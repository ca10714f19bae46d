/*
 * Keeps import mapping rules and plays back scripted document analyses. The rule routes work on
 * the JsonCollection inside DocumentImportState, filtering by the companyId stored in each rule,
 * and the analysis route looks up its answer by the uploaded file's name. Handlers run on server
 * threads: the answers are guarded by the state's mutex, and rule ids come from an atomic counter.
 * Access is decided by guarded() before a handler runs, each route naming where the company is
 * found.
 */
#include "fake_backend/document_import_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/json_collection.h"
#include "fake_backend/request_parts.h"
#include "fake_backend/route_access.h"

namespace vemlok::test {

using Json = nlohmann::ordered_json;

Json DocumentImportState::answerFor(const QString& fileName) const {
    std::lock_guard lock(m_mutex);
    // The scripted answer is copied while the lock is held, so a concurrent answer() cannot change
    // it halfway.
    if (const auto found = m_answers.constFind(fileName); found != m_answers.cend())
        return *found;
    // For "a.pdf" this gives one preview with the fingerprint "doc-a.pdf", and "a.pdf" as both
    // sourceFilename and filename. Different file names therefore give different fingerprints.
    return {{"previews",
             {{{"property", {{"fingerprint", "doc-" + fileName.toStdString()}}},
               {"raw", {{"sourceFilename", fileName.toStdString()}}}}}},
            {"filename", fileName.toStdString()}};
}

void installDocumentImportRoutes(FakeBackend& backend) {
    auto& state = backend.state<DocumentImportState>();
    // Mapping rules and document import belong to the administration console; the rules pair addresses
    // with any property of the company, so they are kept by users who act for all of them.
    const Permission analysing = anyOf({QStringLiteral("integration.manage")});
    const Permission managing = forEveryProperty(analysing);
    backend.route("GET", "/api/import-mapping-rules",
                  guarded(backend, reading(), companyInQuery(), [&state](const ReceivedRequest& request) {
                      // The handler treats a missing companyId as an empty string, a company that
                      // POST refuses to store rules for.
                      const QString companyId = request.queryValue("companyId").value_or(QString());
                      Json list = Json::array();
                      for (Json& rule : state.rules.matching(
                               [&](const Json& rule) { return textOf(rule, "companyId") == companyId; }))
                          list.push_back(std::move(rule));
                      return Reply::json({{"rules", list}});
                  }));
    backend.route("POST", "/api/import-mapping-rules",
                  guarded(backend, managing, companyInBody(), [&state](const ReceivedRequest& request) {
                      const Json body = request.json();
                      // contains() must come before body["rules"], because operator[] on a const
                      // object requires the key to exist.
                      if (textOf(body, "companyId").isEmpty() || !body.contains("rules") ||
                          !body["rules"].is_array())
                          return Reply::json({{"error", "companyId and rules are required"}}, 400);
                      Json created = Json::array();
                      for (Json rule : body["rules"]) {
                          // The loop variable is a copy, so the parsed body stays as sent. An id
                          // or companyId inside a rule is overwritten: the first rule created gets
                          // "rule-1", the next "rule-2", counted across companies and not reused
                          // after a delete.
                          rule["id"] = state.nextRuleId().toStdString();
                          rule["companyId"] = body["companyId"];
                          state.rules.put(rule);
                          created.push_back(rule);
                      }
                      return Reply::json({{"rules", created}}, 201);
                  }));
    backend.route(
        "PATCH", "/api/import-mapping-rules/:id",
        guarded(backend, managing, storedAndChanged(state.rules), [&state](const ReceivedRequest& request) {
            const auto rule = state.rules.patch(request.pathParams.value("id"), request.json());
            return rule ? Reply::json(*rule) : Reply::json({{"error", "Not found"}}, 404);
        }));
    backend.route(
        "DELETE", "/api/import-mapping-rules/:id",
        guarded(backend, managing, storedObject(state.rules), [&state](const ReceivedRequest& request) {
            return state.rules.remove(request.pathParams.value("id"))
                       ? Reply::empty(204)
                       : Reply::json({{"error", "Not found"}}, 404);
        }));
    // "all" would also fit the :id route above. The backend prefers the pattern with more literal
    // segments, three here against two, so this handler runs whichever route was registered first.
    backend.route("DELETE", "/api/import-mapping-rules/all",
                  guarded(backend, managing, companyInQuery(), [&state](const ReceivedRequest& request) {
                      const QString companyId = request.queryValue("companyId").value_or(QString());
                      if (companyId.isEmpty())
                          return Reply::json({{"error", "companyId is required"}}, 400);
                      int removed = 0;
                      // Selecting and removing are separate calls, so a parallel request may
                      // delete a rule in between. Counting only successful removals keeps such a
                      // rule out of "deleted".
                      for (const Json& rule : state.rules.matching(
                               [&](const Json& rule) { return textOf(rule, "companyId") == companyId; }))
                          removed += state.rules.remove(textOf(rule, "id")) ? 1 : 0;
                      return Reply::json({{"deleted", removed}});
                  }));
    backend.route("POST", "/api/documents/analyze",
                  guarded(backend, analysing, companyInPart(), [&state](const ReceivedRequest& request) {
                      const RequestPart* company = partNamed(request, "companyId");
                      const RequestPart* file = partNamed(request, "file");
                      // Both pointers are null when the part is missing, hence the test of company
                      // before its content. The file needs only to be present; its content is not
                      // looked at, since the name alone selects the answer.
                      if (!company || company->content.isEmpty() || !file)
                          return Reply::json({{"error", "companyId and file are required"}}, 400);
                      return Reply::json(state.answerFor(file->fileName));
                  }));
}

} // namespace vemlok::test
