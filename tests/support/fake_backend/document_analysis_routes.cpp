/*
 * Answers a posted attachment url with the JSON scripted for it, or with an empty record list when
 * none was scripted.
 */
#include "fake_backend/document_analysis_routes.h"

#include "fake_backend/fake_backend.h"
#include "fake_backend/json_collection.h"
#include "fake_backend/route_access.h"

namespace vemlok::test {

void installDocumentAnalysisRoutes(FakeBackend& backend) {
    // Reading what an entry's attachment says is a read of the entry.
    backend.route("POST", "/api/documents/analyze-attachment",
                  signedIn(backend, [&backend](const ReceivedRequest& request) {
                      const auto body = request.json();
                      // The object check runs first, so textOf() sees only objects here. The
                      // handler does not read companyId, so its absence causes no 400 here.
                      if (!body.is_object() || textOf(body, "url").isEmpty())
                          return Reply::json({{"error", "url is required"}}, 400);
                      return Reply::json(
                          backend.state<DocumentAnalysisState>().answerFor(textOf(body, "url")));
                  }));
}

} // namespace vemlok::test
