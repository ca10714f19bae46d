#pragma once

namespace vemlok {

class ProviderContainer;

// Clears the selected property and unit and the branding in force, so that the next user of the
// application inherits nothing. For sign-out and session expiry; call it before resetting
// rbacProvider, whose reset then loads the signed-out branding at once.
void clearSessionScopedState(ProviderContainer& container);

} // namespace vemlok
