/*
 * Checks the provider that holds the signed-in user's context and the flags derived from it. A
 * context is assigned through the notifier, and the derived providers are read from the same
 * container straight afterwards, with no clock or event loop in between.
 */
#include "core/providers/provider_container.h"
#include "presentation/providers/rbac_provider.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(RbacProvider, StartsSignedOutAndCountsEveryAssignment) {
    ProviderContainer container;
    EXPECT_EQ(container.read(rbacProvider), defaultRbacContext());

    int changes = 0;
    const auto subscription =
        container.listen(rbacProvider, [&changes](const RbacContextPtr&) { ++changes; });
    const auto controller = container.read(rbacProvider.notifier());
    controller->setState(defaultRbacContext());
    // Assigning an equal context again still reaches the listener: two assignments give two calls,
    // and subscribing itself gives none.
    controller->setState(defaultRbacContext());
    EXPECT_EQ(changes, 2);
}

TEST(RbacProvider, ExperienceFlagsFollowTheRole) {
    ProviderContainer container;
    const auto controller = container.read(rbacProvider.notifier());
    for (const Role role : allRoles) {
        const RbacContext context{
            .role = role, .companyId = "A", .companyIds = {"A"}, .permittedPropertyIds = {}};
        controller->setState(std::make_shared<const RbacContext>(context));
        // The simple caretaker role sets two flags, the general caretaker one and its own; the
        // other caretaker role sets the general one alone.
        const bool caretaker = role == Role::fastighetsskotare || role == Role::fastighetsskotareSimpel;
        const std::string name = toString(role).toStdString();
        EXPECT_EQ(container.read(privateExperienceProvider), role == Role::privatkund) << name;
        EXPECT_EQ(container.read(authorityExperienceProvider), role == Role::myndighet) << name;
        EXPECT_EQ(container.read(caretakerExperienceProvider), caretaker) << name;
        EXPECT_EQ(container.read(simpleCaretakerExperienceProvider), role == Role::fastighetsskotareSimpel)
            << name;
        // The free functions work on a bare context and must agree with the providers for each
        // role.
        EXPECT_EQ(isPrivateExperience(context), role == Role::privatkund) << name;
        EXPECT_EQ(isAuthorityExperience(context), role == Role::myndighet) << name;
    }
}

} // namespace
} // namespace vemlok
