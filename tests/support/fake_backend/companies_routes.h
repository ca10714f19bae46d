#pragma once

#include "fake_backend/json_collection.h"

namespace vemlok::test {

class FakeBackend;

// The companies the fake backend holds, in their wire form. Reached with
// FakeBackend::state<CompaniesState>().
class CompaniesState final : public JsonCollection {};

// GET /api/companies, POST /api/companies (id and name required, 409 for a taken id),
// PATCH /api/companies/:id/original-admin (sets "originalAdminUserId" from "userId") and
// DELETE /api/companies/:id.
void installCompaniesRoutes(FakeBackend& backend);

} // namespace vemlok::test
