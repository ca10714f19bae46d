#pragma once

#include "fake_backend/json_collection.h"

namespace vemlok::test {

class FakeBackend;

// The quick commands the fake backend holds, in their wire form. Reached with
// FakeBackend::state<QuickCommandsState>().
class QuickCommandsState final : public JsonCollection {};

// GET /api/quick-commands (companyId gives that company's and the global ones, scope keeps one scope,
// hidden ones only with includeHidden=true), POST /api/quick-commands (a new id of the backend's; title
// required), PATCH and DELETE /api/quick-commands/:id, PUT /api/quick-commands/by-key/:key (the global
// override of that key, replaced in place or added; title required).
void installQuickCommandsRoutes(FakeBackend& backend);

} // namespace vemlok::test
