#pragma once

namespace vemlok::test {

class FakeBackend;

// Installs the routes of every endpoint family on a new fake backend. A family keeps its routes in a
// file of its own (users_routes.cpp, ...) with an install function that this one calls, and its
// in-memory state in a type that the routes and the tests reach through FakeBackend::state. As a real
// server does, every route but sign-in, registration and the version check answers 401 to a request
// without a token this backend issued, and 403 when the token's account lacks the right (route_access.h).
void installRouteFamilies(FakeBackend& backend);

} // namespace vemlok::test
