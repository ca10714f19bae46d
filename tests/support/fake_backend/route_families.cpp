#include "fake_backend/route_families.h"

namespace vemlok::test {

void installRouteFamilies(FakeBackend&) {
    // No family serves routes yet; the accounts family has its state (AccountsState) only.
}

} // namespace vemlok::test
