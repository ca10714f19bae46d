#include "fake_backend/route_families.h"

#include "fake_backend/auth_routes.h"

namespace vemlok::test {

void installRouteFamilies(FakeBackend& backend) {
    installAuthRoutes(backend);
}

} // namespace vemlok::test
