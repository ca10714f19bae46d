#pragma once

#include "core/providers/provider.h"
#include "core/providers/state_provider.h"
#include "shared/rbac/rbac.h"

namespace vemlok {

// The access context of the run: defaultRbacContext until a session is restored or signed in.
// Every assignment is a change, also of the same context.
extern const StateProvider<RbacContextPtr> rbacProvider;

// What a role sees, following rbacProvider.
extern const Provider<bool> privateExperienceProvider;
extern const Provider<bool> authorityExperienceProvider;
extern const Provider<bool> caretakerExperienceProvider;
extern const Provider<bool> simpleCaretakerExperienceProvider;

bool isPrivateExperience(const RbacContext& context);
bool isAuthorityExperience(const RbacContext& context);

} // namespace vemlok
