#pragma once

#include "fake_backend/json_collection.h"

namespace vemlok::test {

class FakeBackend;

// The journal entries the fake backend holds, in their wire form. Reached with
// FakeBackend::state<ZevivovState>().
class ZevivovState final : public JsonCollection {};

// GET /api/zevivov (companyId required; propertyId matches the main or a related property, q a
// part of the texts or tags, limit caps the list), POST /api/zevivov, PATCH and DELETE
// /api/zevivov/:id.
void installZevivovRoutes(FakeBackend& backend);

} // namespace vemlok::test
