#pragma once

#include "fake_backend/json_collection.h"

namespace vemlok::test {

class FakeBackend;

// The transfer requests the fake backend holds, in their wire form. Reached with
// FakeBackend::state<TransfersState>().
class TransfersState final : public JsonCollection {};

// POST /api/transfers (a new "pendingSign" request with an id of the backend's), GET /api/transfers
// (companyId required: the requests in which it gives or receives) and POST
// /api/transfers/:id/respond (an acceptance hands the property over: "delivered"; a refusal
// "cancelled").
void installTransfersRoutes(FakeBackend& backend);

} // namespace vemlok::test
