#pragma once

namespace vemlok::test {

class FakeBackend;

// GET /api/stats/overview: the entries and work orders the backend holds, of the companyId when
// one is given, and 0 for the kinds it does not keep.
void installStatsRoutes(FakeBackend& backend);

} // namespace vemlok::test
