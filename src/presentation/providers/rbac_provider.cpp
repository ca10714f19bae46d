/*
 * Holds the run's access context and derives from its role the flags that decide what a user sees.
 * The flags watch rbacProvider, so they are worked out again when another context is assigned. The
 * two plain functions answer for a context the caller already has.
 */
#include "presentation/providers/rbac_provider.h"

namespace vemlok {
namespace {

// The context is dereferenced unchecked, here and in the flags below, so rbacProvider must never
// be given a null pointer.
Role watchedRole(Ref& ref) {
    return ref.watch(rbacProvider)->role;
}

} // namespace

const StateProvider<RbacContextPtr> rbacProvider =
    StateProvider<RbacContextPtr>(QStringLiteral("rbacProvider"), defaultRbacContext()).byIdentity();

const Provider<bool> privateExperienceProvider(QStringLiteral("privateExperienceProvider"), [](Ref& ref) {
    return isPrivateExperience(*ref.watch(rbacProvider));
});

const Provider<bool> authorityExperienceProvider(QStringLiteral("authorityExperienceProvider"), [](Ref& ref) {
    return isAuthorityExperience(*ref.watch(rbacProvider));
});

// Covers both caretaker roles: fastighetsskotareSimpel turns on this flag and the simple one,
// fastighetsskotare this one alone.
const Provider<bool> caretakerExperienceProvider(QStringLiteral("caretakerExperienceProvider"), [](Ref& ref) {
    const Role role = watchedRole(ref);
    return role == Role::fastighetsskotare || role == Role::fastighetsskotareSimpel;
});

const Provider<bool>
    simpleCaretakerExperienceProvider(QStringLiteral("simpleCaretakerExperienceProvider"), [](Ref& ref) {
        return watchedRole(ref) == Role::fastighetsskotareSimpel;
    });

bool isPrivateExperience(const RbacContext& context) {
    return context.role == Role::privatkund;
}

bool isAuthorityExperience(const RbacContext& context) {
    return context.role == Role::myndighet;
}

} // namespace vemlok
