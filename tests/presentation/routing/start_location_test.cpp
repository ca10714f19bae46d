/*
 * Signs in a user of each of two roles on a fresh container and checks where the router stands
 * when the start location is overridden. The router is read once before the sign-in, where it must
 * be at /login, and again after the session, the role and the signed-in flag have been set.
 */
#include "core/providers/provider_container.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/routing/app_router.h"
#include "presentation/routing/start_location.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(StartLocationTest, IsWhereASignedInUserStartsUnderTheRedirectsOfTheRole) {
    // The first role ends on the overridden start. The second asks for the same start but is led
    // on to /search.
    const struct {
        const char* role;
        const char* expected;
    } cases[] = {{"forvaltare", "/sustainability"}, {"privatkund", "/search"}};
    for (const auto& c : cases) {
        ProviderContainer container(
            {startLocationProvider.overrideWithValue(QStringLiteral("/sustainability"))});
        EXPECT_EQ(container.read(appRouterProvider)->location(), "/login");
        const auto session = std::make_shared<const AuthSession>(
            QStringLiteral("token-1"), QStringLiteral("u1"), QStringLiteral("anna@example.se"),
            QStringLiteral("Anna"), QString::fromUtf8(c.role), QStringLiteral("c1"),
            QStringList{QStringLiteral("c1")}, QStringList{});
        container.read(authSessionProvider.notifier())->setState(session);
        container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));
        // Set last, so that the session and the role are already in place when the user counts as
        // signed in.
        container.read(authStateProvider.notifier())->setState(true);
        EXPECT_EQ(container.read(appRouterProvider)->location(), c.expected) << c.role;
    }
}

} // namespace
} // namespace vemlok
