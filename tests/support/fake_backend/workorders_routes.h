#pragma once

#include "fake_backend/json_collection.h"

namespace vemlok::test {

class FakeBackend;

// The work orders the fake backend holds, in their wire form. Reached with
// FakeBackend::state<WorkOrdersState>().
class WorkOrdersState final : public JsonCollection {};

// GET /api/workorders (companyId required, pages by limit and offset), POST /api/workorders (the
// backend chooses the id when none is sent, "open" and the time of creation fill in), PATCH and
// DELETE /api/workorders/:id.
void installWorkOrderRoutes(FakeBackend& backend);

} // namespace vemlok::test
